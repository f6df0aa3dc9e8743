#pragma once

// The two addresses fixed when the program is built; ZELK_SERVICE_URL and
// ZELK_DASHBOARD_URL replace them at run time (development, tests, demos).

#include <string>

namespace zelk::ui {

struct AppConfig {
  std::string serviceBaseUrl;  // the tracking service
  std::string dashboardUrl;    // its web dashboard, opened in the default browser
};

AppConfig builtInAppConfig();
AppConfig appConfigFromEnvironment();

}  // namespace zelk::ui
