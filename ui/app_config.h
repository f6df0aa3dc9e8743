#pragma once

// The two addresses fixed when the program is built; ZELK_SERVICE_URL and
// ZELK_DASHBOARD_URL replace them at run time (development, tests, demos). The desktop is
// the one the program is built for.

#include <string>

#include "ui/desktop.h"

namespace zelk::ui {

struct AppConfig {
  std::string serviceBaseUrl;  // the tracking service
  std::string dashboardUrl;    // its web dashboard, opened in the default browser
  Desktop desktop = Desktop::Linux;
};

AppConfig builtInAppConfig();
AppConfig appConfigFromEnvironment();

}  // namespace zelk::ui
