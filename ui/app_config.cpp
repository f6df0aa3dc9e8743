/*
 * Settles the service and dashboard addresses in layers: the build's values, then the deployment's
 * service address, then the environment, with the later layer winning.
 */
#include "ui/app_config.h"

#include <cstdlib>

namespace zelk::ui {

namespace {

std::string fromEnvironment(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset, so the fallback stays; the null test must
  // come first.
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

}  // namespace

AppConfig builtInAppConfig() {
#ifdef _WIN32
  constexpr Desktop desktop = Desktop::Windows;
#else
  constexpr Desktop desktop = Desktop::Linux;
#endif
  return {ZELK_BUILT_IN_SERVICE_URL, ZELK_BUILT_IN_DASHBOARD_URL, desktop};
}

AppConfig appConfigFromEnvironment(std::optional<std::string> deployedServiceUrl) {
  AppConfig config = builtInAppConfig();
  if (deployedServiceUrl) config.serviceBaseUrl = std::move(*deployedServiceUrl);
  config.serviceBaseUrl = fromEnvironment("ZELK_SERVICE_URL", config.serviceBaseUrl);
  config.dashboardUrl = fromEnvironment("ZELK_DASHBOARD_URL", config.dashboardUrl);
  return config;
}

}  // namespace zelk::ui
