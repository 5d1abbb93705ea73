# Installation and packages. macOS: Quorvane.app with App and the engine in Contents/Frameworks and
# the guardian and the proxy core in Contents/MacOS, Qt deployed into the bundle (the .dmg is made
# from the signed bundle with hdiutil, not by cpack).
# Elsewhere the same relative layout under the prefix: bin/ for the programs, lib/ for the two
# libraries (the host looks for App in ../lib, ../Frameworks and next to itself).

set(QUORVANE_SING_BOX "" CACHE FILEPATH
    "sing-box executable to ship next to the client (Contents/MacOS/sing-box); empty: none")

if(APPLE)
    set(_bin_dir Quorvane.app/Contents/MacOS)
    set(_lib_dir Quorvane.app/Contents/Frameworks)
    set(_build_contents ${CMAKE_BINARY_DIR}/bin/Quorvane.app/Contents)
    set_target_properties(App QuorvaneEngine PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${_build_contents}/Frameworks
        INSTALL_NAME_DIR "@rpath"
        BUILD_WITH_INSTALL_NAME_DIR ON
        INSTALL_RPATH "@loader_path")
    set_target_properties(quorvane-guardian PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${_build_contents}/MacOS
        INSTALL_RPATH "@executable_path/../Frameworks")
else()
    set(_bin_dir bin)
    set(_lib_dir lib)
    set_target_properties(Quorvane PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
    set_target_properties(App QuorvaneEngine PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS Quorvane BUNDLE DESTINATION . RUNTIME DESTINATION ${_bin_dir})
install(TARGETS App QuorvaneEngine LIBRARY DESTINATION ${_lib_dir})
install(TARGETS quorvane-guardian RUNTIME DESTINATION ${_bin_dir})

# The proxy core: the one named at configure time; a development build without one ships devcore
# under the core's name, as `make run` does. A release never ships a stand-in.
if(QUORVANE_SING_BOX)
    install(PROGRAMS ${QUORVANE_SING_BOX} DESTINATION ${_bin_dir} RENAME sing-box)
elseif(QUORVANE_DEPLOYMENT STREQUAL "dev" AND TARGET devcore)
    install(PROGRAMS $<TARGET_FILE:devcore> DESTINATION ${_bin_dir} RENAME sing-box)
endif()

if(APPLE)
    # Qt's frameworks, plug-ins and the QML modules the screens import go into the bundle;
    # App is loaded at run time, so it is named as an extra binary to follow.
    find_program(QUORVANE_MACDEPLOYQT macdeployqt
        HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" "${QT6_INSTALL_PREFIX}/bin" REQUIRED)
    install(CODE "
        set(_app \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/Quorvane.app\")
        execute_process(
            COMMAND \"${QUORVANE_MACDEPLOYQT}\" \"\${_app}\"
                    \"-qmldir=${CMAKE_SOURCE_DIR}/src/app/qml\"
                    \"-executable=\${_app}/Contents/Frameworks/$<TARGET_FILE_NAME:App>\"
                    \"-executable=\${_app}/Contents/MacOS/quorvane-guardian\"
                    -always-overwrite
            RESULT_VARIABLE _rc)
        if(_rc)
            message(FATAL_ERROR \"macdeployqt failed: \${_rc}\")
        endif()")
    # No CPack on macOS: it would install the build again into its own staging folder and make
    # the disk image from that unsigned copy. The image is made with hdiutil from the signed,
    # notarised bundle (docs/macos.md, Packaging).
else()
    set(CPACK_GENERATOR TGZ)
    set(CPACK_PACKAGE_NAME Quorvane)
    set(CPACK_PACKAGE_VENDOR Quorvane)
    set(CPACK_PACKAGE_FILE_NAME Quorvane-${PROJECT_VERSION})
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    include(CPack)
endif()
