# The desktop tool's texts in English: lupdate collects every OSTREL_TR text of the sources into
# translations/ostrel_en.ts (`ninja update_translations`), lrelease compiles it into
# translations/ostrel_en.qm beside the program at every build. Included from the top-level
# CMakeLists.txt after ostrel-test; leaves OSTREL_QM_FILES for the install rule.

find_package(Qt6 6.2 REQUIRED COMPONENTS LinguistTools)

set(OSTREL_TS_FILES ${CMAKE_CURRENT_SOURCE_DIR}/translations/ostrel_en.ts)
set(OSTREL_QM_DIR ${CMAKE_CURRENT_BINARY_DIR}/translations)
set_source_files_properties(${OSTREL_TS_FILES} PROPERTIES OUTPUT_LOCATION ${OSTREL_QM_DIR})

# Every layer's texts: the pages' logic writes most of them, the Qt layer the rest.
file(GLOB_RECURSE OSTREL_TEXT_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
list(SORT OSTREL_TEXT_SOURCES)
# The same options for the update and for the test that the catalogue is complete. Locations
# are left out, so that the .ts changes only when a text does.
set(OSTREL_LUPDATE_OPTIONS -tr-function-alias QT_TRANSLATE_NOOP+=OSTREL_TR -locations none
                           -source-language zh_CN)

qt_add_translations(ostrel-test
  TS_FILES ${OSTREL_TS_FILES}
  SOURCES ${OSTREL_TEXT_SOURCES}
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_SOURCE_DIR}/src
  LUPDATE_OPTIONS ${OSTREL_LUPDATE_OPTIONS} -no-obsolete
  QM_FILES_OUTPUT_VARIABLE OSTREL_QM_FILES)

# For the catalogue's test: the sources as lupdate reads them from a list file.
list(TRANSFORM OSTREL_TEXT_SOURCES APPEND "\n" OUTPUT_VARIABLE _lines)
string(JOIN "" _lines "-I${CMAKE_CURRENT_SOURCE_DIR}/src\n" ${_lines})
file(WRITE ${OSTREL_QM_DIR}/lupdate-sources.lst "${_lines}")
