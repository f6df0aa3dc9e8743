#pragma once

// The settings view: who is signed in, launch at login, sign out and quit.

#include <optional>
#include <string>

#include "ui/away_settings.h"
#include "ui/desktop.h"
#include "ui/element.h"

namespace zelk::ui {

// Handlers: "onBack", "onAutostart" (the switch; its value attribute is the state asked
// for, "true" or "false", the opposite of the one shown), "onSignOut", "onQuit", and for the
// questions about time away "onAskAway" (a switch, valued like the launch switch) and
// "onAwayThreshold" (the minutes chosen, "5", "10", "15" or "30").
struct SettingsView {
  std::optional<std::string> name{};
  std::optional<std::string> email{};
  std::optional<bool> autostart{};   // none until the host has been asked
  Desktop desktop = Desktop::Linux;  // names the login in the desktop's own words
  struct Away {
    bool available = true;  // false: this face cannot tell when the user is away
    AwaySettings settings{};
  };
  std::optional<Away> away{};  // none: no rows about time away
};

Element render(const SettingsView& view);

}  // namespace zelk::ui
