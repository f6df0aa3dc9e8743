#pragma once

// The two addresses fixed when the program is built; ZELK_SERVICE_URL and
// ZELK_DASHBOARD_URL replace them at run time (development, tests, demos). The desktop is
// the one the program is built for.

#include <optional>
#include <string>

#include "ui/desktop.h"

namespace zelk::ui {

struct AppConfig {
  std::string serviceBaseUrl;  // the tracking service
  std::string dashboardUrl;    // its web dashboard, opened in the default browser
  Desktop desktop = Desktop::Linux;
};

AppConfig builtInAppConfig();
// The build's addresses, the service's replaced by the deployment's where one was set, then
// by ZELK_SERVICE_URL and ZELK_DASHBOARD_URL where those are.
AppConfig appConfigFromEnvironment(std::optional<std::string> deployedServiceUrl = std::nullopt);

}  // namespace zelk::ui
