#pragma once

// Whether the window opens when the program starts. A start by hand always shows it. After
// a launch at login it shows only when nobody is signed in, or when the day is not started
// and it is work time; otherwise the program waits quietly in the tray.

#include <optional>
#include <string>

#include "core/instant.h"
#include "core/work_settings.h"
#include "core/work_status.h"
#include "ui/window_size.h"

namespace zelk::ui {

// The work settings assumed until a profile has been loaded (core::WorkSettings made by
// default: 06:00 to 14:00, Monday to Friday).
core::WorkSettings defaultWorkSettings();

struct LaunchFacts {
  bool autostarted = false;
  bool signedOut = false;
  core::WorkStatus status = core::WorkStatus::NotStarted;
  core::EpochMs deviceNowMs = 0;
  std::optional<std::string> zone;             // the profile's; "UTC" without one
  std::optional<core::WorkSettings> settings;  // the profile's; the defaults without one
};

bool shouldShowAtLaunch(const LaunchFacts& facts);

// The size the window first appears at, before the controller applies its own rule.
WindowSize launchSize(core::WorkStatus status);

}  // namespace zelk::ui
