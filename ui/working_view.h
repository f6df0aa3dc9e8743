#pragma once

// The working day while the tracker can reach the service: the running timer, when the
// session started, the breaks so far, Take Break and End Work. Offline it shows the
// offline view instead.

#include <span>

#include "core/instant.h"
#include "tracker/day_view.h"
#include "tracker/outbox.h"
#include "ui/element.h"
#include "ui/refused_notice.h"
#include "ui/view_support.h"

namespace zelk::ui {

// Handlers: "onBreak", "onEnd", "onDashboard", "onHours", "onSettings", "onMinimize";
// offline only "onBreak", "onEnd", "onMinimize" ("onMinimize" only when minimizable).
struct WorkingView {
  Zone tz{};
  core::EpochMs nowMs = 0;
  tracker::DayView view{};
  bool online = true;
  // The tracker's outbox, read in place; the offline view lists its pending entries.
  std::span<const tracker::OutboxEntry> outbox{};
  bool minimizable = true;  // offers Minimize to tray (ui::HostBridge::canHideWindow)
  // What the service refused of this PC's punches, until the user has seen it.
  std::optional<RefusedNotice> notice{};
  // Why the last punch could not be saved on this PC, until a punch is saved.
  std::optional<std::string> saveError{};
};

Element render(const WorkingView& view);

}  // namespace zelk::ui
