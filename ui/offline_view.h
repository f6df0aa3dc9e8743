#pragma once

// The working day while the service cannot be reached: the estimated running time and the
// punches saved on this PC that still wait to be sent.

#include <span>

#include "core/instant.h"
#include "tracker/day_view.h"
#include "tracker/outbox.h"
#include "ui/element.h"
#include "ui/refused_notice.h"
#include "ui/view_support.h"

namespace zelk::ui {

// Handlers: "onBreak", "onEnd", "onMinimize".
struct OfflineView {
  Zone tz{};
  core::EpochMs nowMs = 0;
  tracker::DayView view{};
  // The tracker's outbox, read in place; the offline view lists its pending entries.
  std::span<const tracker::OutboxEntry> outbox{};
  bool minimizable = true;  // offers Minimize to tray (ui::HostBridge::canHideWindow)
  // What the service refused of this PC's punches, until the user has seen it.
  std::optional<RefusedNotice> notice{};
  // Why the last punch could not be saved on this PC, until a punch is saved.
  std::optional<std::string> saveError{};
};

Element render(const OfflineView& view);

// "Start Work", "Take Break", "Resume Work", "End Work".
std::string punchLabel(core::PunchAction action);

}  // namespace zelk::ui
