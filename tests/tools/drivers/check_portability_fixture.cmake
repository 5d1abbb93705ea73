# The portability check must fail on the samples, reporting exactly the lines in expected.txt.
#   cmake -DPYTHON=... -DSOURCE_DIR=... -P check_portability_fixture.cmake
execute_process(
    COMMAND ${PYTHON} scripts/check-portability tests/fixtures/portability
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${SOURCE_DIR}/tests/fixtures/portability/expected.txt expected)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "expected exit code 1, got ${rc}\n${out}${err}")
endif()
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "findings differ.\nexpected:\n${expected}\ngot:\n${out}")
endif()
