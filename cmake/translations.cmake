# The interface's translations: one .ts file per language in translations/, compiled by lrelease
# into .qm files that the App library and quorvanectl carry as resources under :/i18n/. A new
# language is one more file in QUORVANE_TS_FILES (translations/quorvane_<language>.ts).
find_package(Qt6 6.4 REQUIRED COMPONENTS LinguistTools)

set(QUORVANE_TS_FILES ${CMAKE_SOURCE_DIR}/translations/quorvane_en.ts)

# What lupdate scans: every text the application, the host and quorvanectl show. One .ts file
# holds them all; each text is filed under its context (the QML file or the C++ class).
file(GLOB_RECURSE QUORVANE_TRANSLATED_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/app/*.cpp ${CMAKE_SOURCE_DIR}/src/app/*.h
    ${CMAKE_SOURCE_DIR}/src/app/*.qml ${CMAKE_SOURCE_DIR}/src/app/*.js
    ${CMAKE_SOURCE_DIR}/src/host/*.cpp ${CMAKE_SOURCE_DIR}/src/host/*.h
    ${CMAKE_SOURCE_DIR}/src/host/*.mm
    ${CMAKE_SOURCE_DIR}/tools/quorvanectl/*.cpp ${CMAKE_SOURCE_DIR}/tools/quorvanectl/*.h)
list(SORT QUORVANE_TRANSLATED_SOURCES)

# No source locations in the .ts: the file stays the same when code moves, and names no path of
# the machine it was made on. Entries whose source text is gone are dropped on update.
set(QUORVANE_LUPDATE_OPTIONS -locations none -no-obsolete -silent)

# The source list as a file, for scripts/check-translations.
string(REPLACE ";" "\n" _qv_sources_text "${QUORVANE_TRANSLATED_SOURCES}")
file(WRITE ${CMAKE_BINARY_DIR}/translations/lupdate-sources.txt.tmp "${_qv_sources_text}\n")
file(COPY_FILE ${CMAKE_BINARY_DIR}/translations/lupdate-sources.txt.tmp
     ${CMAKE_BINARY_DIR}/translations/lupdate-sources.txt ONLY_IF_DIFFERENT)
