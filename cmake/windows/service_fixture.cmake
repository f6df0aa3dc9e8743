# The local service's fixture for the Windows test programs: the same ServiceProcess, asking
# zelk-service-broker (a Linux program of the Linux build) to run the Linux zelk-service.
set(ZELK_SERVICE_BROKER ${CMAKE_SOURCE_DIR}/build/dev/service/zelk-service-broker CACHE FILEPATH
    "zelk-service-broker of the Linux build")
add_library(zelk_service_fixture STATIC
  ${CMAKE_SOURCE_DIR}/service/testing/service_process_windows.cpp
  ${CMAKE_SOURCE_DIR}/service/testing/service_requests.cpp)
target_link_libraries(zelk_service_fixture PUBLIC Boost::json)

# Suites that now and then crash under Wine with a corrupted heap (the corruption is not yet
# found; it shows in coroutine-heavy suites, with or without WinHTTP). `ctest --preset windows`
# leaves them out; `ctest --test-dir build/windows -L unstable` runs them.
set(ZELK_WINDOWS_UNSTABLE_TESTS
  tracker_test zelk_ui_app_test zelk_client_tests
  zelk_client_service_tests tracker_service_test zelk_ui_start_test)
