# Self-update: SHA-256, update check, download and verification, install.
qv_add_test(tst_sha256 SOURCES unit/tst_sha256.cpp LABELS unit)
qv_add_test(tst_updater
    SOURCES unit/tst_updater.cpp unit/update_test_server.h unit/update_test_util.h
    LABELS unit
    TIMEOUT 180)
qv_add_test(tst_update_install
    SOURCES unit/tst_update_install.cpp unit/update_test_util.h
    LABELS unit
    TIMEOUT 180)
qv_add_test(tst_update_controller
    SOURCES unit/tst_update_controller.cpp unit/update_test_server.h unit/scripted_supervisor.h
    LABELS unit
    TIMEOUT 180)
if(TARGET quorvanectl)
    qv_add_test(tst_ctl_sha256 SOURCES unit/tst_ctl_sha256.cpp LABELS unit DEPENDS quorvanectl)
endif()
