# Shared helpers for the subsystem folders.
find_package(GTest REQUIRED)
include(GoogleTest)

# zelk_check_asio(TARGET): on Windows, the link fails when the program mixes Asio's thread
# kinds (cmake/windows/one_asio_thread_kind.sh says why that matters).
function(zelk_check_asio target)
  if(CMAKE_CROSSCOMPILING)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/windows/one_asio_thread_kind.sh ${CMAKE_NM}
              $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()

# zelk_add_test(NAME sources... LIBS libs...): one GoogleTest executable, each test case
# registered with CTest.
function(zelk_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/cmake/windows/posix_test_compat.h)
    set(environment "ZELK_BUILD_DIR=${CMAKE_BINARY_DIR}")
    # The Linux service is started for it by the broker, which wine-run.sh puts around it.
    if("zelk_service_fixture" IN_LIST ARG_LIBS)
      list(APPEND environment "ZELK_SERVICE_BROKER_BINARY=${ZELK_SERVICE_BROKER}")
    endif()
    # Under Wine every process costs seconds: the program runs whole, as one test, through
    # CMAKE_CROSSCOMPILING_EMULATOR.
    add_test(NAME ${name} COMMAND ${name})
    zelk_check_asio(${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "ZELK_BUILD_DIR=${CMAKE_BINARY_DIR}")
  endif()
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
