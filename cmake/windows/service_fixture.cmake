# The local service's fixture for the Windows test programs: the same ServiceProcess, asking
# zelk-service-broker (a Linux program of the Linux build) to run the Linux zelk-service.
set(ZELK_SERVICE_BROKER ${CMAKE_SOURCE_DIR}/build/dev/service/zelk-service-broker CACHE FILEPATH
    "zelk-service-broker of the Linux build")
add_library(zelk_service_fixture STATIC
  ${CMAKE_SOURCE_DIR}/service/testing/service_process_windows.cpp
  ${CMAKE_SOURCE_DIR}/service/testing/service_requests.cpp)
target_link_libraries(zelk_service_fixture PUBLIC Boost::json)
