#pragma once

// The settings view: who is signed in, launch at login, sign out and quit.

#include <optional>
#include <string>

#include "ui/desktop.h"
#include "ui/element.h"

namespace zelk::ui {

// Handlers: "onBack", "onAutostart" (the switch; its value attribute is the state asked
// for, "true" or "false", the opposite of the one shown), "onSignOut", "onQuit".
struct SettingsView {
  std::optional<std::string> name{};
  std::optional<std::string> email{};
  std::optional<bool> autostart{};   // none until the host has been asked
  Desktop desktop = Desktop::Linux;  // names the login in the desktop's own words
};

Element render(const SettingsView& view);

}  // namespace zelk::ui
