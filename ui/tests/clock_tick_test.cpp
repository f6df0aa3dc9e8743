/*
 * Checks how long a ticking display has to wait until the figure it shows next changes, given a
 * day view and the current instant. The helper `day` builds a view around one session that begins
 * 400 ms past a whole second, so a wait counted from the session differs from one counted on the
 * wall clock. The first test covers the wait to the next whole second in several states, the
 * second the wait to the next whole minute.
 */
#include "ui/clock_tick.h"

#include <gtest/gtest.h>

namespace zelk::ui {
namespace {

using core::WorkStatus;

core::EpochMs at(const char* instant) {
  // The text has to be a valid instant, since the parse result is dereferenced without a check.
  return *core::parseInstant(instant);
}

tracker::DayView day(WorkStatus status, std::vector<core::BreakInterval> breaks = {},
                     std::optional<std::string> endedAt = std::nullopt) {
  tracker::DayView view;
  view.status = status;
  view.session = core::Session{"s1", std::nullopt, "2025-03-03T09:00:00.400Z", endedAt, breaks};
  return view;
}

TEST(ClockTick, WaitsForTheNextWholeSecondOfTheRunningFigure) {
  struct Case {
    const char* name;
    tracker::DayView view;
    const char* now;
    std::int64_t wait;
  };
  // The break case shows the arithmetic: 09:00:00.400 to 11:00:00.000 is 7199.6 s, less a break of
  // 300.7 s leaves 6898.9 s worked, so the next whole second is 100 ms away. For a start still
  // ahead of the clock the wait runs to the start itself, 300 ms, and not a second beyond it.
  const std::vector<Case> cases{
      {"working, just after the start", day(WorkStatus::Working), "2025-03-03T09:00:00.500Z", 900},
      {"working, exactly on a second of it", day(WorkStatus::Working), "2025-03-03T09:00:03.400Z",
       1000},
      {"working after a break of 0.7 s more than whole seconds",
       day(WorkStatus::Working, {{"2025-03-03T10:00:00.000Z", "2025-03-03T10:05:00.700Z"}}),
       "2025-03-03T11:00:00.000Z", 100},
      {"on break: the break's own timer",
       day(WorkStatus::OnBreak, {{"2025-03-03T10:00:00.250Z", std::nullopt}}),
       "2025-03-03T10:00:07.000Z", 250},
      {"a start a moment ahead of this clock", day(WorkStatus::Working), "2025-03-03T09:00:00.100Z",
       300},
      {"finished: the wall clock", day(WorkStatus::Finished, {}, "2025-03-03T17:00:00.400Z"),
       "2025-03-03T18:00:00.900Z", 100},
      {"not started: the wall clock", tracker::DayView{}, "2025-03-03T08:00:00.001Z", 999},
  };
  for (const auto& c : cases) EXPECT_EQ(msToNextSecond(c.view, at(c.now)), c.wait) << c.name;
}

TEST(ClockTick, OutOfSightWaitsForTheNextWholeMinuteOfTheRunningFigure) {
  // At .500 the session has run 100 ms, so 60'000 - 100 remain; exactly on a minute the answer is
  // a full minute and not zero.
  EXPECT_EQ(msToNextMinute(day(WorkStatus::Working), at("2025-03-03T09:00:00.500Z")), 59'900);
  EXPECT_EQ(msToNextMinute(day(WorkStatus::Working), at("2025-03-03T09:01:00.400Z")), 60'000);
  EXPECT_EQ(msToNextMinute(day(WorkStatus::Working), at("2025-03-03T09:00:00.100Z")), 300)
      << "a start a moment ahead of this clock";
}

}  // namespace
}  // namespace zelk::ui
