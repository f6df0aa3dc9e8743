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

std::int64_t msToNext(const tracker::DayView& view, core::EpochMs nowMs, std::int64_t unitMs) {
  const core::EpochMs ms = runningMs(view, nowMs);
  // A figure that has not started yet (a start a moment ahead of this clock) reads zero
  // until its start, which is a whole unit of it too.
  const std::int64_t into = ms < 0 ? (unitMs - (-ms % unitMs)) % unitMs : ms % unitMs;
  return unitMs - into;
}

}  // namespace

std::int64_t msToNextSecond(const tracker::DayView& view, core::EpochMs nowMs) {
  return msToNext(view, nowMs, 1000);
}

std::int64_t msToNextMinute(const tracker::DayView& view, core::EpochMs nowMs) {
  return msToNext(view, nowMs, 60'000);
}

}  // namespace zelk::ui
