# Tunnel supervisor pieces: parsers, ports, probes, tunnel check and traffic stream against
# in-test servers; stand-in cores written as shell scripts by the tests.
qv_add_test(tst_supervisor_units
    SOURCES unit/tst_supervisor_units.cpp unit/supervisor_support.cpp unit/supervisor_support.h
    LIBS Qt6::HttpServer
    LABELS unit
    TIMEOUT 600)
# The core's traffic stream against an in-test server playing the control API.
qv_add_test(tst_tunnel_traffic_stream
    SOURCES unit/tst_tunnel_traffic_stream.cpp unit/supervisor_support.cpp
            unit/supervisor_support.h
    LIBS Qt6::HttpServer
    LABELS unit
    TIMEOUT 600)
# The core's child process with stand-in cores written as shell scripts by the test.
qv_add_test(tst_tunnel_core_process
    SOURCES unit/tst_tunnel_core_process.cpp unit/supervisor_support.cpp
            unit/supervisor_support.h
    LIBS Qt6::HttpServer
    LABELS unit
    TIMEOUT 600)
# The owner of the OpenVPN line's SOCKS listener: table readers and live listeners (one run as
# another user when the test may switch users).
qv_add_test(tst_socks_owner SOURCES unit/tst_socks_owner.cpp LABELS unit)
