qv_add_test(tst_proxy_journal SOURCES integration/tst_proxy_journal.cpp LABELS unit)
if(TARGET quorvane-guardian)
    qv_add_test(tst_guardian SOURCES integration/tst_guardian.cpp LABELS integration
        DEPENDS quorvane-guardian)
    target_compile_definitions(tst_guardian PRIVATE QV_GUARDIAN="$<TARGET_FILE:quorvane-guardian>")
endif()
qv_add_test(tst_crash_guard SOURCES integration/tst_crash_guard.cpp LABELS integration)
