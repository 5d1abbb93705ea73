# The build's own promises: portable sources, release settings, the bundle's property list and the
# installed layout.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_test(NAME portability_tree COMMAND Python3::Interpreter scripts/check-portability
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
add_test(NAME portability_fixture
         COMMAND ${CMAKE_COMMAND} -DPYTHON=$<TARGET_FILE:Python3::Interpreter>
                 -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/integration/drivers/check_portability_fixture.cmake)
set_tests_properties(portability_tree portability_fixture PROPERTIES LABELS unit)

add_test(NAME info_plist
         COMMAND Python3::Interpreter
                 ${CMAKE_CURRENT_SOURCE_DIR}/integration/drivers/check_info_plist.py
                 ${CMAKE_BINARY_DIR}/Info.plist ${PROJECT_VERSION})
set_tests_properties(info_plist PROPERTIES LABELS unit)

add_test(NAME iconset_render
         COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:quorvane-iconset>
                 -DSVG=${CMAKE_SOURCE_DIR}/src/host/resources/quorvane-icon.svg
                 -DWORK_DIR=${CMAKE_BINARY_DIR}/iconset-test
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/integration/drivers/check_iconset.cmake)
set_tests_properties(iconset_render PROPERTIES LABELS unit ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# Configure-only runs of the release preset (each into its own scratch folder).
foreach(mode missing loopback devdata complete)
    add_test(NAME release_configure_${mode}
             COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                     -DWORK_DIR=${CMAKE_BINARY_DIR}/release-configure-${mode} -DMODE=${mode}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/integration/drivers/configure_release.cmake)
    set_tests_properties(release_configure_${mode} PROPERTIES LABELS integration TIMEOUT 600)
endforeach()

# `cmake --install` into a temporary prefix and the installed client run from there.
if(TARGET devcore AND QUORVANE_DEPLOYMENT STREQUAL "dev")
    qv_add_test(tst_installed_layout SOURCES integration/tst_installed_layout.cpp
                LIBS Qt6::HttpServer LABELS integration
                DEPENDS Quorvane App QuorvaneEngine quorvane-guardian devcore TIMEOUT 600)
    target_compile_definitions(tst_installed_layout PRIVATE
        QV_CMAKE_COMMAND="${CMAKE_COMMAND}"
        QV_BUILD_DIR="${CMAKE_BINARY_DIR}")
    # Like tst_quorvane_e2e: the clean quit must finish within the host's 1.2 s bound.
    set_tests_properties(tst_installed_layout PROPERTIES RUN_SERIAL TRUE)
endif()
