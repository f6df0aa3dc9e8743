#pragma once

// The day during a break: how long the break has lasted and the way back to work.

#include "core/instant.h"
#include "tracker/day_view.h"
#include "ui/element.h"
#include "ui/refused_notice.h"
#include "ui/view_support.h"

namespace zelk::ui {

// Handlers: "onResume", "onEnd", "onHours", "onSettings", "onMinimize".
struct OnBreakView {
  Zone tz{};
  core::EpochMs nowMs = 0;
  tracker::DayView view{};
  bool online = true;
  bool minimizable = true;  // offers Minimize to tray (ui::HostBridge::canHideWindow)
  // What the service refused of this PC's punches, until the user has seen it.
  std::optional<RefusedNotice> notice{};
  // Why the last punch could not be saved on this PC, until a punch is saved.
  std::optional<std::string> saveError{};
};

Element render(const OnBreakView& view);

}  // namespace zelk::ui
