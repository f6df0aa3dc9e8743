#include "ui/clock_tick.h"

#include "core/session.h"

namespace zelk::ui {
namespace {

// The running figure's milliseconds as of nowMs.
core::EpochMs runningMs(const tracker::DayView& view, core::EpochMs nowMs) {
  if (!view.session || !core::isOpen(view.session->endedAt)) return nowMs;
  if (view.status == core::WorkStatus::OnBreak) {
    for (const auto& pause : view.session->breaks) {
      if (!core::isOpen(pause.endedAt)) continue;
      if (auto start = core::parseInstant(pause.startedAt)) return nowMs - *start;
    }
    return nowMs;
  }
  if (view.status == core::WorkStatus::Working) {
    // Before its start (a device clock a little behind) the figure stands at zero, and turns
    // whole seconds counted from the start.
    auto start = core::parseInstant(view.session->startedAt);
    if (start && *start > nowMs) return nowMs - *start;
    return core::sessionMs(*view.session, nowMs).working;
  }
  return nowMs;
}

}  // namespace

std::int64_t msToNextSecond(const tracker::DayView& view, core::EpochMs nowMs) {
  const core::EpochMs ms = runningMs(view, nowMs);
  // A figure that has not started yet (a start a moment ahead of this clock) reads zero
  // until its start, which is a whole second of it too.
  const std::int64_t into = ms < 0 ? (1000 - (-ms % 1000)) % 1000 : ms % 1000;
  return 1000 - into;
}

}  // namespace zelk::ui
