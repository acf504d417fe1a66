# One static library per source folder; every .cpp in the folder (and in its own
# subfolders, a part of it split out, as platform/comm/) belongs to it.
function(nivaro_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*/*.h)
  if(NOT srcs)
    # A folder whose first sources have not landed yet: an empty library
    # keeps the dependants linking.
    add_library(nivaro_${name} INTERFACE)
    target_include_directories(nivaro_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(nivaro_${name} INTERFACE ${M_DEPS})
    return()
  endif()
  add_library(nivaro_${name} STATIC ${srcs})
  target_include_directories(nivaro_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(nivaro_${name} PRIVATE ${NIVARO_WARNINGS})
  target_link_libraries(nivaro_${name} PUBLIC ${M_DEPS})
endfunction()

# The Qt and test headers nearly every test file includes, parsed once
# instead of once per file: they are most of a test file's build time (7-8 s
# of a test file, 3 s with them precompiled). Making them takes 15 s, so one
# test program makes them (MAKES_HEADERS) for the others built with the same
# Qt modules and definitions, which take them from it (HEADERS_FROM); the
# compiler would not use one made with others (-Winvalid-pch says so).
set(NIVARO_TEST_HEADERS <gtest/gtest.h> <QApplication> <QWidget> <QLabel> <QPushButton> <QLineEdit> <QComboBox>
                        <QCheckBox> <QTest> <QTemporaryDir> <QDir> <QFile> <QTimer> <QString> <QByteArray>
                        <QDateTime> <functional> <string> <vector>)

# One test program per test folder, built from every .cpp in it.
function(nivaro_test_folder name)
  cmake_parse_arguments(T "MAKES_HEADERS" "HEADERS_FROM" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_compile_options(test_${name} PRIVATE ${NIVARO_WARNINGS} ${NIVARO_TEST_CODE_FLAGS})
  # A mismatch would only make the build slow again: say so.
  target_compile_options(test_${name} PRIVATE -Winvalid-pch)
  if(T_MAKES_HEADERS)
    target_precompile_headers(test_${name} PRIVATE ${NIVARO_TEST_HEADERS})
  elseif(T_HEADERS_FROM)
    target_precompile_headers(test_${name} REUSE_FROM test_${T_HEADERS_FROM})
  endif()
  target_link_libraries(test_${name} PRIVATE nivaro_testsupport ${T_DEPS})
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVEX_SIM=$<TARGET_FILE:orvex-sim>"
               TIMEOUT 120)
endfunction()
