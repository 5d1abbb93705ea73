# Every kind of document the configuration builder emits passes the development core's check.
if(TARGET devcore)
    qv_add_test(tst_config_devcore_check SOURCES integration/tst_config_devcore_check.cpp
        LABELS integration DEPENDS devcore)
endif()
