# Shared helpers for the subsystem folders.
find_package(GTest REQUIRED)
include(GoogleTest)

# zelk_add_test(NAME sources... LIBS libs...): one GoogleTest executable, each test case
# registered with CTest.
function(zelk_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "ZELK_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# zelk_add_node_test(NAME script TIMEOUT seconds [ENV VAR=value...]): a test run by Node's
# test runner (the page and browser tests), from the folder of the CMakeLists that adds it.
function(zelk_add_node_test name script)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ENV" ${ARGN})
  find_program(ZELK_NODE node REQUIRED)
  add_test(NAME ${name} COMMAND ${ZELK_NODE} --test --test-reporter=tap ${script}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()
