# libFuzzer target for ProtocolEngine::parseInput (clang, sanitizer builds: there AppCore's parser
# carries the coverage instrumentation libFuzzer steers by). ctest runs it for 60 seconds from the
# seeds in tests/fuzz/corpus.
if(QUORVANE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(_fuzz_dir ${CMAKE_SOURCE_DIR}/tests/fuzz)
    set(_fuzz_work ${CMAKE_BINARY_DIR}/fuzz/parse_input)
    add_executable(fuzz_parse_input ${_fuzz_dir}/fuzz_parse_input.cpp)
    target_link_libraries(fuzz_parse_input PRIVATE AppCore)
    target_compile_options(fuzz_parse_input PRIVATE -fsanitize=fuzzer,address)
    target_link_options(fuzz_parse_input PRIVATE -fsanitize=fuzzer,address)
    file(MAKE_DIRECTORY ${_fuzz_work}/corpus)
    # New inputs go to the build tree's corpus (first directory); the committed seeds stay as they are.
    add_test(NAME fuzz_parse_input
        COMMAND fuzz_parse_input -max_total_time=60 -timeout=10 -max_len=4096 -detect_leaks=0
                -print_final_stats=1 -artifact_prefix=${_fuzz_work}/
                ${_fuzz_work}/corpus ${_fuzz_dir}/corpus)
    set_tests_properties(fuzz_parse_input PROPERTIES
        LABELS fuzz TIMEOUT 600
        ENVIRONMENT "ASAN_OPTIONS=abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
endif()
