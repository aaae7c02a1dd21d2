include(GoogleTest)

# tolmera_test(NAME SOURCES ... LIBS ... [TIMEOUT SECONDS] [LAUNCHER COMMAND ...]): a test program
# under CTest. GUI tests link tolmera_gui_test_main, which starts a QApplication on the offscreen
# platform. TIMEOUT bounds each of its tests, for those that claim to end whatever happens;
# LAUNCHER is a command line the program runs under (listing its tests too).
function(tolmera_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LAUNCHER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  set(timeout)
  if(T_TIMEOUT)
    set(timeout TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_LAUNCHER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${T_LAUNCHER}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${timeout})
endfunction()
