add_executable(qv_host_harness integration/host_harness.cpp)
target_link_libraries(qv_host_harness PRIVATE QuorvaneHost)

qv_add_test(tst_host_process SOURCES integration/tst_host_process.cpp LABELS integration
            DEPENDS qv_host_harness Quorvane)
target_compile_definitions(tst_host_process PRIVATE
    QV_HOST_HARNESS="$<TARGET_FILE:qv_host_harness>"
    QV_QUORVANE_EXE="$<TARGET_FILE:Quorvane>")
