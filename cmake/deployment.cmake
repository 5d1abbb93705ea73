# Deployment data of the build: what differs between the development stand-ins and the real service.
# Every value can be overridden on the cmake command line (-DQUORVANE_<NAME>=...).

if(QUORVANE_DEPLOYMENT STREQUAL "release")
    # No defaults: a release points at the real service, and a guessed address (a loopback backend,
    # a placeholder feed) would send users' requests to whoever answers there.
    set(_api_base "")
    set(_check_https "")
    set(_check_http "")
    set(_feed "")
    # The line catalog and the television layout's renamed line are the service's too: the
    # development ones name reserved hosts that do not exist.
    set(_catalog "")
    set(_tv_from "")
    set(_tv_to "")
    set(_plain_http_servers OFF)
else()
    set(_api_base "http://127.0.0.1:8787")
    # devbackend serves both; the "https" one is a TLS listener with a development certificate.
    set(_check_https "https://127.0.0.1:8788/generate_204")
    set(_check_http "http://127.0.0.1:8787/generate_204")
    set(_feed "http://127.0.0.1:8787/feed/releases/latest")
    set(_catalog "${CMAKE_SOURCE_DIR}/src/app/settings/catalog.json")
    set(_tv_from "us-la-res01.lines.quorvane.test:8443")
    set(_tv_to "洛杉矶 原生住宅")
    set(_plain_http_servers ON)
endif()

set(QUORVANE_API_BASE_URL "${_api_base}" CACHE STRING "Default backend base address")
set(QUORVANE_CHECK_URL_HTTPS "${_check_https}" CACHE STRING "First connectivity-check endpoint (HTTPS)")
set(QUORVANE_CHECK_URL_HTTP "${_check_http}" CACHE STRING "Second connectivity-check endpoint (plain HTTP)")
set(QUORVANE_RELEASE_FEED_URL "${_feed}" CACHE STRING "Latest-release feed address")
# Whether the login screen's custom server may be plain http:// on a host other than loopback. Off in
# a release: the password would travel in clear to whoever answers on the way.
option(QUORVANE_PLAIN_HTTP_SERVERS "Allow a plain-HTTP custom server on a non-loopback host" ${_plain_http_servers})
set(QUORVANE_DEMO_EMAIL "" CACHE STRING "Demo account e-mail")
set(QUORVANE_DEMO_PASSWORD "" CACHE STRING "Demo account password")
set(QUORVANE_SAMPLE_PROFILE_HOST "vpn.sample-template.invalid" CACHE STRING "Host that marks a sample OpenVPN profile")
set(QUORVANE_PROVIDER_KEYWORD "lzv" CACHE STRING "Hosting-provider keyword of the note inference")
set(QUORVANE_BUNDLE_ID "io.quorvane.desktop" CACHE STRING "macOS bundle identifier")
# The television layout's one friendly line name, beside the catalog: a line named "server:port"
# shows as the given name.
set(QUORVANE_TV_FRIENDLY_LINE_FROM "${_tv_from}" CACHE STRING "Line name the TV layout renames (server:port; empty: none)")
set(QUORVANE_TV_FRIENDLY_LINE_TO "${_tv_to}" CACHE STRING "The TV layout's name for that line")
# A package larger than this is not downloaded (checked against Content-Length and while streaming).
set(QUORVANE_UPDATE_MAX_BYTES "1073741824" CACHE STRING "Largest update package the client downloads, in bytes")
if(NOT QUORVANE_UPDATE_MAX_BYTES MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "QUORVANE_UPDATE_MAX_BYTES=${QUORVANE_UPDATE_MAX_BYTES}: not a positive number of bytes")
endif()
set(QUORVANE_CATALOG_FILE "${_catalog}" CACHE FILEPATH "Built-in line catalog (JSON)")

# A loopback or reserved host (what the development data uses): never the service's.
set(_reserved_host "^(localhost|.*\\.localhost|127\\..*|0\\.0\\.0\\.0|\\[::1?\\]|::1?|.*\\.(test|invalid|example|local))$")

# A release must name every address itself, each a public host with the expected scheme.
if(QUORVANE_DEPLOYMENT STREQUAL "release")
    set(_release_urls
        QUORVANE_API_BASE_URL "https" "the service backend"
        QUORVANE_RELEASE_FEED_URL "https" "the latest-release feed"
        QUORVANE_CHECK_URL_HTTPS "https" "the first connectivity check (HTTPS, answers 204)"
        QUORVANE_CHECK_URL_HTTP "http" "the second connectivity check (plain HTTP, answers 204)")
    set(_missing "")
    set(_wrong "")
    while(_release_urls)
        list(POP_FRONT _release_urls _name _scheme _what)
        set(_value "${${_name}}")
        if(_value STREQUAL "")
            string(APPEND _missing "\n  -D${_name}=${_scheme}://...   ${_what}")
            continue()
        endif()
        if(NOT _value MATCHES "^([a-zA-Z]+)://(\\[[^]]*\\]|[^/:?#@]+)")
            string(APPEND _wrong "\n  ${_name}=${_value}: not an absolute ${_scheme}:// address")
            continue()
        endif()
        string(TOLOWER "${CMAKE_MATCH_1}" _given_scheme)
        string(TOLOWER "${CMAKE_MATCH_2}" _host)
        if(NOT _given_scheme STREQUAL _scheme)
            string(APPEND _wrong "\n  ${_name}=${_value}: must be a ${_scheme}:// address")
        elseif(_host MATCHES "${_reserved_host}")
            string(APPEND _wrong "\n  ${_name}=${_value}: a loopback or reserved host, not the service")
        endif()
    endwhile()
    # The catalog: every line's host must be the service's, as the addresses above.
    if(QUORVANE_CATALOG_FILE STREQUAL "")
        string(APPEND _missing "\n  -DQUORVANE_CATALOG_FILE=PATH   the built-in line catalog (a JSON array of lines)")
    elseif(NOT EXISTS "${QUORVANE_CATALOG_FILE}")
        string(APPEND _wrong "\n  QUORVANE_CATALOG_FILE=${QUORVANE_CATALOG_FILE}: no such file")
    else()
        file(READ "${QUORVANE_CATALOG_FILE}" _catalog_text)
        string(JSON _lines ERROR_VARIABLE _json_error LENGTH "${_catalog_text}")
        if(_json_error)
            string(APPEND _wrong "\n  QUORVANE_CATALOG_FILE=${QUORVANE_CATALOG_FILE}: not a JSON array of lines")
        elseif(_lines GREATER 0)
            math(EXPR _last "${_lines} - 1")
            foreach(_i RANGE ${_last})
                string(JSON _line_host ERROR_VARIABLE _no_host GET "${_catalog_text}" ${_i} host)
                string(TOLOWER "${_line_host}" _line_host)
                if(NOT _no_host AND _line_host MATCHES "${_reserved_host}")
                    string(APPEND _wrong "\n  QUORVANE_CATALOG_FILE: line ${_i} has the host ${_line_host}: a loopback or reserved host, not the service")
                endif()
            endforeach()
        endif()
    endif()
    if(NOT QUORVANE_TV_FRIENDLY_LINE_FROM STREQUAL "")
        string(REGEX REPLACE ":[0-9]+$" "" _tv_host "${QUORVANE_TV_FRIENDLY_LINE_FROM}")
        string(TOLOWER "${_tv_host}" _tv_host)
        if(_tv_host MATCHES "${_reserved_host}")
            string(APPEND _wrong "\n  QUORVANE_TV_FRIENDLY_LINE_FROM=${QUORVANE_TV_FRIENDLY_LINE_FROM}: a loopback or reserved host, not the service")
        endif()
    endif()
    if(_missing OR _wrong)
        message(FATAL_ERROR "A release build has no default addresses or lines: give all four addresses and the catalog, each with public hosts."
            "${_missing}${_wrong}\n"
            "For example:\n  cmake --preset release -DQUORVANE_API_BASE_URL=https://api.example.com "
            "-DQUORVANE_RELEASE_FEED_URL=https://releases.example.com/latest.json "
            "-DQUORVANE_CHECK_URL_HTTPS=https://check.example.com/generate_204 "
            "-DQUORVANE_CHECK_URL_HTTP=http://check.example.com/generate_204 "
            "-DQUORVANE_CATALOG_FILE=/path/to/catalog.json")
    endif()
endif()
