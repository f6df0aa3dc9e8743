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
