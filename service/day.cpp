/*
 * Derives a day's status afresh on each call, and asks for the date's latest session only when
 * none is open.
 */
#include "service/day.h"

namespace zelk::service {

std::string_view toText(DayStatus status) {
  switch (status) {
    case DayStatus::NotStarted:
      return "not_started";
    case DayStatus::Working:
      return "working";
    case DayStatus::OnBreak:
      return "on_break";
    case DayStatus::Finished:
      return "finished";
  }
  return "not_started";
}

DayState dayState(Store& store, const std::string& userId, const std::string& workDate) {
  if (auto open = store.openSession(userId)) {
    bool onBreak = false;
    // One break without an end is enough to count as being on a break.
    for (const auto& b : open->breaks)
      if (!b.endedAt) onBreak = true;
    return {onBreak ? DayStatus::OnBreak : DayStatus::Working, std::move(open)};
  }
  if (auto latest = store.latestSessionOn(userId, workDate))
    return {DayStatus::Finished, std::move(latest)};
  // No session at all: the defaults give NotStarted.
  return {};
}

}  // namespace zelk::service
