# The menu's tests read the status item back from the platform: a host built without one
# (QUORVANE_TRAY_WIDGETS=OFF, for measuring) has nothing to read.
if(APPLE OR QUORVANE_TRAY_WIDGETS)
    qv_add_test(tst_host SOURCES unit/tst_host.cpp unit/host_test_util.h LIBS QuorvaneHost
                LABELS unit)
endif()
qv_add_test(tst_supervisor_desktop SOURCES unit/tst_supervisor_desktop.cpp unit/host_test_util.h
            LABELS unit)
qv_add_test(tst_settings_dev_override SOURCES unit/tst_settings_dev_override.cpp LABELS unit)
