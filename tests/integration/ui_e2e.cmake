# The real application in the host's window, in the test process (tests/integration/app_window_rig.h).
# tst_ui_e2e: the main layout; tst_ui_tv_e2e: the television layout, keys only.
if(TARGET devcore AND QUORVANE_DEPLOYMENT STREQUAL "dev")
    foreach(_t tst_ui_e2e tst_ui_tv_e2e)
        qv_add_test(${_t} QML SOURCES integration/${_t}.cpp integration/app_window_rig.h
                    LIBS QuorvaneHost Qt6::Network Qt6::HttpServer
                    LABELS integration DEPENDS devbackend devcore TIMEOUT 600)
        target_compile_definitions(${_t} PRIVATE
            QV_DEVCORE="$<TARGET_FILE:devcore>" QV_APP_LIBRARY="$<TARGET_FILE:App>")
    endforeach()
endif()

# scripts/dev-run: its refusals (no display, backend port taken), a whole run against the stand-ins
# on ports of its own, and the Makefile's configure stamp.
if(TARGET devcore AND QUORVANE_DEPLOYMENT STREQUAL "dev")
    qv_add_test(tst_dev_run SOURCES integration/tst_dev_run.cpp LIBS Qt6::Network LABELS integration
                DEPENDS Quorvane App devbackend devcore quorvane-guardian)
    target_compile_definitions(tst_dev_run PRIVATE QV_BUILD_DIR="${CMAKE_BINARY_DIR}")
endif()
