qv_add_test(tst_proxy_journal SOURCES integration/tst_proxy_journal.cpp LABELS unit)
if(TARGET quorvane-guardian)
    qv_add_test(tst_guardian SOURCES integration/tst_guardian.cpp LABELS integration
        DEPENDS quorvane-guardian)
    target_compile_definitions(tst_guardian PRIVATE QV_GUARDIAN="$<TARGET_FILE:quorvane-guardian>")
endif()
qv_add_test(tst_crash_guard SOURCES integration/tst_crash_guard.cpp LABELS integration)
if(TARGET devcore AND TARGET quorvane-guardian)
    qv_add_test(tst_crash_recovery
        SOURCES integration/tst_crash_recovery.cpp unit/supervisor_support.cpp unit/supervisor_support.h
        LIBS Qt6::HttpServer LABELS integration DEPENDS devcore quorvane-guardian TIMEOUT 600)
    target_compile_definitions(tst_crash_recovery PRIVATE
        QV_GUARDIAN="$<TARGET_FILE:quorvane-guardian>")
endif()
# The real executable killed with SIGKILL, and two clients one after the other.
if(TARGET devcore AND TARGET quorvane-guardian AND QUORVANE_DEPLOYMENT STREQUAL "dev")
    qv_add_test(tst_crash_e2e SOURCES integration/tst_crash_e2e.cpp LIBS Qt6::HttpServer
                LABELS integration DEPENDS Quorvane devcore quorvane-guardian TIMEOUT 600)
    target_compile_definitions(tst_crash_e2e PRIVATE
        QV_QUORVANE_EXE="$<TARGET_FILE:Quorvane>"
        QV_DEVCORE="$<TARGET_FILE:devcore>")
endif()
# The client's restore and the guardian's replay, one table of journals through both.
if(TARGET quorvane-guardian)
    qv_add_test(tst_restore_parity
        SOURCES integration/tst_restore_parity.cpp unit/supervisor_support.cpp
                unit/supervisor_support.h
        LIBS Qt6::HttpServer LABELS integration DEPENDS quorvane-guardian TIMEOUT 600)
    target_compile_definitions(tst_restore_parity PRIVATE
        QV_GUARDIAN="$<TARGET_FILE:quorvane-guardian>")
endif()
