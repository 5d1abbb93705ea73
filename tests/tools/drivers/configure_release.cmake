# Configures the release preset into a scratch folder and checks the outcome.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DMODE=missing|loopback|complete -P configure_release.cmake
# missing:  nothing given: fails, naming all four addresses and the catalog.
# loopback: a loopback backend and a plain-HTTP feed: fails, naming both and only them.
# devdata:  the development catalog and TV line name: fails, naming their reserved hosts.
# complete: all four and a catalog of public hosts: configures, and installs no development tool.
file(REMOVE_RECURSE ${WORK_DIR} ${WORK_DIR}-data)
file(MAKE_DIRECTORY ${WORK_DIR}-data)
file(WRITE ${WORK_DIR}-data/catalog.json
     "[{\"id\": \"l1\", \"name\": \"东京 01\", \"host\": \"tyo1.lines.example.com\", \"port\": 443}]")
set(good
    -DQUORVANE_API_BASE_URL=https://api.example.com
    -DQUORVANE_RELEASE_FEED_URL=https://releases.example.com/latest.json
    -DQUORVANE_CHECK_URL_HTTPS=https://check.example.com/generate_204
    -DQUORVANE_CHECK_URL_HTTP=http://check.example.com/generate_204
    -DQUORVANE_CATALOG_FILE=${WORK_DIR}-data/catalog.json)
if(MODE STREQUAL "missing")
    set(args "")
elseif(MODE STREQUAL "loopback")
    set(args ${good} -DQUORVANE_API_BASE_URL=https://127.0.0.1:8787
             -DQUORVANE_RELEASE_FEED_URL=http://releases.example.com/latest.json)
elseif(MODE STREQUAL "devdata")
    set(args ${good} -DQUORVANE_CATALOG_FILE=${SOURCE_DIR}/src/app/settings/catalog.json
             -DQUORVANE_TV_FRIENDLY_LINE_FROM=us-la-res01.lines.quorvane.test:8443)
else()
    set(args ${good})
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} --preset release -B ${WORK_DIR} ${args}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)

function(expect_failure_naming)
    if(rc EQUAL 0)
        message(FATAL_ERROR "configure succeeded, expected a failure:\n${out}")
    endif()
    foreach(pattern ${ARGN})
        if(NOT err MATCHES "${pattern}")
            message(FATAL_ERROR "the failure does not name '${pattern}':\n${err}")
        endif()
    endforeach()
endfunction()

if(MODE STREQUAL "missing")
    # One line per missing option (the example at the end names them all anyway).
    expect_failure_naming("-DQUORVANE_API_BASE_URL=https://\\.\\.\\. "
                          "-DQUORVANE_RELEASE_FEED_URL=https://\\.\\.\\. "
                          "-DQUORVANE_CHECK_URL_HTTPS=https://\\.\\.\\. "
                          "-DQUORVANE_CHECK_URL_HTTP=http://\\.\\.\\. "
                          "-DQUORVANE_CATALOG_FILE=PATH ")
elseif(MODE STREQUAL "loopback")
    expect_failure_naming("QUORVANE_API_BASE_URL=https://127\\.0\\.0\\.1:8787: a loopback"
                          "QUORVANE_RELEASE_FEED_URL=http://releases[^:]*: must be a https://")
    foreach(fine QUORVANE_CHECK_URL_HTTPS QUORVANE_CHECK_URL_HTTP QUORVANE_CATALOG_FILE)
        if(err MATCHES "[\n ]${fine}[=:]")
            message(FATAL_ERROR "a valid value is reported as wrong (${fine}):\n${err}")
        endif()
    endforeach()
elseif(MODE STREQUAL "devdata")
    expect_failure_naming("QUORVANE_CATALOG_FILE: line 0 has the host us-la-res01\\.lines\\.quorvane\\.test"
                          "QUORVANE_TV_FRIENDLY_LINE_FROM=us-la-res01[^:]*:8443: a loopback or reserved")
else()
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "configure failed:\n${out}\n${err}")
    endif()
    # The install scripts name everything `cmake --install` would copy.
    file(GLOB_RECURSE scripts ${WORK_DIR}/cmake_install.cmake)
    set(copies "")
    foreach(script ${scripts})
        file(STRINGS ${script} lines REGEX "file\\(INSTALL ")
        list(APPEND copies ${lines})
    endforeach()
    if(NOT copies MATCHES "/Quorvane\"")
        message(FATAL_ERROR "the release installs no client:\n${copies}")
    endif()
    if(copies MATCHES "/(devcore|devbackend|qv_host_harness|tst_[^/\"]*)\"")
        message(FATAL_ERROR "the release installs a development tool: ${CMAKE_MATCH_1}")
    endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR} ${WORK_DIR}-data)
