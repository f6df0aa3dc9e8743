#pragma once

// The day after End Work: when it ran, its breaks and working time, and the way to start
// another session.

#include "tracker/day_view.h"
#include "ui/element.h"
#include "ui/refused_notice.h"
#include "ui/view_support.h"

namespace zelk::ui {

// Handlers: "onAnother", "onDashboard", "onHours", "onSettings", "onMinimize".
struct FinishedView {
  Zone tz{};
  tracker::DayView view{};
  bool minimizable = true;  // offers Minimize to tray (ui::HostBridge::canHideWindow)
  // What the service refused of this PC's punches, until the user has seen it.
  std::optional<RefusedNotice> notice{};
  // Why the last punch could not be saved on this PC, until a punch is saved.
  std::optional<std::string> saveError{};
  // The whole day, where it held more sessions than this one.
  std::optional<DayTotals> today{};
};

Element render(const FinishedView& view);

}  // namespace zelk::ui
