#pragma once

// This week's hours: the week against its target, one card per day, and the work and
// break stretches of one day at a time.

#include <optional>
#include <string>
#include <vector>

#include "core/instant.h"
#include "core/session.h"
#include "core/work_settings.h"
#include "ui/element.h"
#include "ui/view_support.h"

namespace zelk::ui {

// The outcome of loading the week, which HoursFlow (ui/hours_flow.h) starts each time the
// view comes up.
struct HoursLoad {
  enum class State { Loading, Loaded, Failed };
  State state = State::Loading;
  std::vector<core::Session> sessions{};  // when Loaded
};

// Which day lists its stretches: today until the user chooses (Today), the day chosen
// (Day), or none after the expanded day was collapsed (None).
struct HoursExpansion {
  enum class Mode { Today, Day, None };
  Mode mode = Mode::Today;
  std::string date{};  // YYYY-MM-DD, for Day

  bool operator==(const HoursExpansion&) const = default;
};

// Handlers: "onBack", "onToggleDay" on each day's header, whose value attribute is the
// day's date (YYYY-MM-DD); HoursFlow answers it with toggleDay.
struct HoursView {
  Zone tz{};  // none reads as "UTC" here, never the device's zone
  core::EpochMs nowMs = 0;
  HoursLoad load{};
  int dailyTargetMin = core::defaultDailyTargetMin;
  int weeklyTargetMin = core::defaultWeeklyTargetMin;
  HoursExpansion expanded{};
};

Element render(const HoursView& view);

// The expansion after the header of `date` was activated: the expanded day collapses,
// any other day expands in its place.
HoursExpansion toggleDay(const HoursView& view, const std::string& date);

// Week worked against the weekly target, in whole percent (halves up), at most 100; 0 when
// the target is not positive.
int weekProgress(std::int64_t workedSeconds, int weeklyTargetMin);

inline constexpr const char* hoursLoadFailedText =
    "Cannot load your hours right now. Check your connection.";

}  // namespace zelk::ui
