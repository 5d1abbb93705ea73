# QML tests: Qt Quick Test runners, headless (offscreen, software scene graph).
#   qv_add_qml_test(NAME SETUP setup.cpp QML_DIR dir [SOURCES ...] [LIBS ...] [ENV K=V ...] [TIMEOUT s])
# SETUP is a C++ file ending in QUICK_TEST_MAIN_WITH_SETUP; every tst_*.qml under QML_DIR runs, each
# in an engine of its own. The App library (and with it the `Quorvane` module) is linked in.
function(qv_add_qml_test name)
    cmake_parse_arguments(Q "" "SETUP;QML_DIR;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    file(GLOB _qml CONFIGURE_DEPENDS ${Q_QML_DIR}/tst_*.qml)
    set(_timeout ${Q_TIMEOUT})
    if(NOT _timeout)
        set(_timeout 600)
    endif()
    qv_add_test(${name} QML SOURCES ${Q_SETUP} ${Q_SOURCES} ${_qml}
        LIBS Qt6::QuickTest Qt6::Quick ${Q_LIBS} LABELS ui ENV ${Q_ENV} TIMEOUT ${_timeout})
    target_compile_definitions(${name} PRIVATE QUICK_TEST_SOURCE_DIR="${Q_QML_DIR}")
endfunction()

# The screens' suites: real controllers on the scripted supervisor and one devbackend per suite
# (quick_test_main.cpp, quick_test_rig.h), the context property `rig` in every test file.
#   qv_add_screen_test(tst_ui_shell shell)
function(qv_add_screen_test name dir)
    qv_add_qml_test(${name}
        SETUP ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/quick_test_main.cpp
        SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/quick_test_rig.h
        QML_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${dir} ${ARGN})
    target_compile_definitions(${name} PRIVATE QV_QUICK_TEST_NAME="${name}")
    add_dependencies(${name} devbackend)
endfunction()

qv_add_qml_test(tst_ui_controller_surface
    SETUP ${CMAKE_CURRENT_LIST_DIR}/controller_surface_setup.cpp
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../unit/scripted_supervisor.h
    QML_DIR ${CMAKE_CURRENT_LIST_DIR}/controller_surface)

qv_add_screen_test(tst_ui_controls controls)
qv_add_screen_test(tst_ui_shell shell)
qv_add_screen_test(tst_ui_login login)
qv_add_screen_test(tst_ui_rules rules)
qv_add_screen_test(tst_ui_bridge bridge)
qv_add_screen_test(tst_ui_account account)
qv_add_screen_test(tst_ui_screens screens)
qv_add_screen_test(tst_ui_tv tv)
