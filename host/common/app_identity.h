#pragma once

#include <string_view>

namespace zelk::host {

// Fixed when the program is built; the identifier is the base of the names of the
// single-instance mutex and hand-over window and of the per-user data folder.
struct AppIdentity {
  std::string_view productName;
  std::string_view version;
  std::string_view identifier;
  std::string_view description;
};

inline constexpr AppIdentity appIdentity{
    .productName = "Zelk",
    .version = "0.1.0",
    .identifier = "com.ovk.zelk",
    .description = "Work Tracker desktop app",
};

// The one window every desktop face creates at start-up, hidden; the page sets its size
// before each showing, so these are only the size at creation.
struct MainWindowDescription {
  std::string_view label;
  std::string_view title;
  std::string_view entryPage;
  int width;
  int height;
};

inline constexpr MainWindowDescription mainWindow{
    .label = "main",
    .title = "Zelk",
    .entryPage = "/index.html",
    .width = 380,
    .height = 540,
};

}  // namespace zelk::host
