# The engine side that ties the interface together: host bridges, start routine, root
# controller.
add_library(zelk_ui_app STATIC
  browser_bridge.cpp
  screen_rules.cpp
  tray_key.cpp
  launch.cpp
  device_id.cpp
  page_messages.cpp
  sign_in_flow.cpp
  launch_at_login_flow.cpp
  hours_flow.cpp
  earlier_sessions.cpp
  conflict_flow.cpp
  away_settings.cpp
  away_questions.cpp
  root_controller.cpp
  tracker_adapter.cpp
  app_config.cpp
  start_interface.cpp
  interface.cpp
  browser_interface.cpp
)
target_link_libraries(zelk_ui_app PUBLIC zelk_ui zelk_client zelk_tracker zelk_core Boost::json)
# The build's addresses of the service and its dashboard (top-level cache settings).
set_source_files_properties(app_config.cpp PROPERTIES COMPILE_DEFINITIONS
  "ZELK_BUILT_IN_SERVICE_URL=\"${ZELK_SERVICE_BASE_URL}\";ZELK_BUILT_IN_DASHBOARD_URL=\"${ZELK_DASHBOARD_URL}\"")

zelk_add_test(zelk_ui_app_test
  tests/screen_rules_test.cpp
  tests/browser_bridge_test.cpp
  tests/device_id_test.cpp
  tests/flow_test.cpp
  tests/root_controller_test.cpp
  tests/away_questions_test.cpp
  tests/away_controller_test.cpp
  tests/browser_interface_test.cpp
  tests/tracker_adapter_test.cpp
  tests/interface_test.cpp
  LIBS zelk_ui_app zelk_client_testing zelk_ui_test_support)

# The start routine against the real local service.
if(EXISTS ${CMAKE_SOURCE_DIR}/service/CMakeLists.txt)
  zelk_add_test(zelk_ui_start_test tests/start_interface_test.cpp
    LIBS zelk_ui_app zelk_client_testing zelk_service_fixture)
  # A scripted week of time away through the engine, to the real service.
  zelk_add_test(zelk_ui_away_week_test tests/away_week_test.cpp
    LIBS zelk_ui_app zelk_client_testing zelk_ui_test_support zelk_service_fixture Boost::json)
endif()

# The whole program in a real browser: zelk-web against the local service, screenshots of
# every view in test-output/ui/.
if(NOT CMAKE_CROSSCOMPILING AND EXISTS ${CMAKE_SOURCE_DIR}/host/browser/interface_page_handler.cpp
   AND EXISTS ${CMAKE_SOURCE_DIR}/service/CMakeLists.txt)
  zelk_add_node_test(ui.browser browser_tests/app.test.mjs TIMEOUT 240
    ENV "ZELK_WEB=$<TARGET_FILE:zelk-web>" "ZELK_SERVICE=$<TARGET_FILE:zelk-service>"
        "ZELK_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output")
endif()
