# The rules, bridge and account pages in the real application (tests/integration/app_window_rig.h).
if(TARGET devcore AND QUORVANE_DEPLOYMENT STREQUAL "dev")
    qv_add_test(tst_ui_screens_e2e QML SOURCES integration/tst_ui_screens_e2e.cpp
                integration/app_window_rig.h
                LIBS QuorvaneHost Qt6::Network Qt6::HttpServer
                LABELS integration DEPENDS devbackend devcore TIMEOUT 600)
    target_compile_definitions(tst_ui_screens_e2e PRIVATE
        QV_DEVCORE="$<TARGET_FILE:devcore>" QV_APP_LIBRARY="$<TARGET_FILE:App>")
endif()
