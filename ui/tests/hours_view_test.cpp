/*
 * Checks the weekly hours view by rendering it at a fixed instant and querying the resulting tree
 * by role, name and text. `loaded` wraps sessions into a view whose data has arrived; `header` and
 * `stretches` pick out a day's card button and the work and break rows of the expanded day.
 * `weekProgress` and `toggleDay` are also tested directly: a test assigns the expansion returned
 * by `toggleDay` to the view and renders again, since rendering itself changes nothing in the
 * view.
 */
#include "ui/hours_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/zone.h"
#include "ui/tests/day_fixture.h"
#include "ui/tests/tree_query.h"

namespace zelk::ui {
namespace {

using ::testing::ElementsAre;
using testing::findAllByRole;
using testing::findByRole;
using testing::findByText;
using testing::handlerOf;
using testing::ms;
using testing::session;
using testing::textOf;
using testing::textsOf;

// Wednesday 5 March 2025, 15:00 UTC.
constexpr const char* wednesday = "2025-03-05T15:00:00Z";

HoursView loaded(std::vector<core::Session> sessions, const char* now = wednesday) {
  // Members not named here keep their defaults, which the tests rely on for a target of 40 hours a
  // week and for today being the expanded day.
  return HoursView{
      .tz = "UTC", .nowMs = ms(now), .load = {HoursLoad::State::Loaded, std::move(sessions)}};
}

// Finds the card header whose text starts with the given day name. The reference points into
// `tree`, so the tree must outlive its use; a temporary tree lasts just to the end of the full
// expression.
const Element& header(const Element& tree, const std::string& dayName) {
  for (const auto& b : findAllByRole(tree, "button")) {
    // `rfind` with position 0 can match only at the start, so this is a prefix test.
    if (b.element->hasClass("day-card__header") && textOf(*b.element).rfind(dayName, 0) == 0) {
      return *b.element;
    }
  }
  // Throwing ends the test with the missing name, where a null result would have to be checked by
  // each caller.
  throw std::runtime_error("no day card " + dayName);
}

std::vector<std::string> stretches(const Element& tree) {
  std::vector<std::string> rows;
  // An item's name is its texts joined without separators, so "Worked", the times and the duration
  // run together in the expected strings.
  for (const auto& item : findAllByRole(tree, "listitem")) rows.push_back(item.name);
  return rows;
}

TEST(HoursView, EmptyWeekShowsZeroAgainstTheDefaultTarget) {
  Element tree = render(loaded({}));
  EXPECT_NE(findByRole(tree, "heading", "My hours"), nullptr);
  EXPECT_NE(findByText(tree, "This week"), nullptr);
  EXPECT_NE(findByText(tree, "0m"), nullptr);
  const Element* bar = findByRole(tree, "progressbar", "Progress to weekly target");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(*bar->attrText("value"), "0");
  EXPECT_EQ(*bar->attrText("max"), "100");
  EXPECT_EQ(*bar->attrText("aria-valuemin"), "0");
  // No target was set, so this is the default one, and it is shown even when no work has been
  // logged.
  EXPECT_NE(findByText(tree, "Target 40h · Breaks 0m"), nullptr);
  EXPECT_NE(findByText(tree, "No work logged this week yet."), nullptr);
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Back")), "onBack");
}

TEST(HoursView, LoadingAndFailureReplaceTheContent) {
  // No load state is given: a fresh view counts as loading until a result is put in.
  HoursView loading{.tz = "UTC", .nowMs = ms(wednesday)};
  Element waiting = render(loading);
  EXPECT_NE(findByText(waiting, "Loading\u2026"), nullptr);
  EXPECT_EQ(findByText(waiting, "This week"), nullptr);

  HoursView failed = loading;
  failed.load.state = HoursLoad::State::Failed;
  Element tree = render(failed);
  auto alerts = findAllByRole(tree, "alert");
  // Exactly one alert, so that the failure is not announced twice.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].name, "Cannot load your hours right now. Check your connection.");
  EXPECT_EQ(findByText(tree, "This week"), nullptr);
  EXPECT_EQ(findByText(tree, "Loading\u2026"), nullptr);
  EXPECT_NE(findByRole(tree, "button", "Back"), nullptr) << "back still works";
}

TEST(HoursView, WeekProgressRoundsHalvesUpAndStopsAtTheTarget) {
  struct Case {
    std::int64_t worked;
    int target;
    int percent;
  };
  // One hour of 2400 minutes is 3600 / 144000 = 2.5 %, which rounds up to 3. 41 hours would be
  // 102.5 % and is held at 100. A target of zero or below gives 0 and must not lead to a division
  // by it.
  for (const Case& c : {Case{0, 2400, 0}, Case{3600, 2400, 3}, Case{41 * 3600, 2400, 100},
                        Case{20 * 3600, 2400, 50}, Case{3600, 0, 0}, Case{3600, -60, 0},
                        Case{719, 2400, 0}, Case{720, 2400, 1}}) {  // 0.4993 % and 0.5 %
    EXPECT_EQ(weekProgress(c.worked, c.target), c.percent)
        << c.worked << "s of " << c.target << "min";
  }
}

TEST(HoursView, TargetTextIsWholeHoursOrADuration) {
  HoursView view = loaded({});
  // 2250 minutes are 37 hours and 30 minutes; the minutes are shown only when there are some, as
  // "Target 0h" below shows.
  view.weeklyTargetMin = 2250;
  EXPECT_NE(findByText(render(view), "Target 37h 30m · Breaks 0m"), nullptr);
  view.weeklyTargetMin = 0;
  Element none = render(view);
  EXPECT_NE(findByText(none, "Target 0h · Breaks 0m"), nullptr);
  EXPECT_EQ(*findByRole(none, "progressbar", "Progress to weekly target")->attrText("value"), "0");
}

TEST(HoursView, DayCardsNewestFirstWithTotalsBreaksAndTheTargetMet) {
  Element tree = render(loaded({
      // Monday: exactly 8 hours.
      session("2025-03-03T08:00:00.000Z", "2025-03-03T16:30:00.000Z",
              {{"2025-03-03T12:00:00.000Z", "2025-03-03T12:30:00.000Z"}}, "mon"),
      // Tuesday: 7h 59m.
      session("2025-03-04T08:00:00.000Z", "2025-03-04T15:59:00.000Z", {}, "tue"),
  }));
  auto cards = findAllByRole(tree, "button");
  std::vector<std::string> headers;
  for (const auto& c : cards) {
    if (c.element->hasClass("day-card__header")) headers.push_back(c.name);
  }
  // Tuesday comes first although Monday was passed first. Monday's 8:00 to 16:30 less the
  // half-hour break is exactly 8 hours, which already meets the daily target, while Tuesday is one
  // minute short of it.
  EXPECT_THAT(headers, ElementsAre("Tue, 4 Mar7h 59mbreak 0m", "Mon, 3 Mar8h 00mbreak 30m"));
  EXPECT_TRUE(findByText(tree, "8h 00m")->hasClass("day-card__total--met"));
  EXPECT_FALSE(findByText(tree, "7h 59m")->hasClass("day-card__total--met"));
  EXPECT_NE(findByText(tree, "15h 59m"), nullptr) << "the week total";
  EXPECT_NE(findByText(tree, "Target 40h · Breaks 30m"), nullptr);
  // 15h 59m is 959 of 2400 minutes, 39.96 %, shown as 40.
  EXPECT_EQ(*findByRole(tree, "progressbar", "Progress to weekly target")->attrText("value"), "40");
  EXPECT_EQ(handlerOf(header(tree, "Tue")), "onToggleDay");
  // The header carries its date as the value, in the same form that `toggleDay` takes, so one
  // handler can serve all the cards.
  EXPECT_EQ(*header(tree, "Tue").attrText("value"), "2025-03-04");
  EXPECT_TRUE(stretches(tree).empty()) << "today has no work, so no day is expanded";
}

TEST(HoursView, DailyTargetZeroMakesEveryDayMet) {
  HoursView view = loaded({session("2025-03-04T08:00:00.000Z", "2025-03-04T08:01:00.000Z")});
  view.dailyTargetMin = 0;
  Element tree = render(view);
  // The week total is one minute as well, so the search is confined to Tuesday's header to find
  // the right figure.
  const Element* total = findByText(header(tree, "Tue"), "1m");
  ASSERT_NE(total, nullptr);
  EXPECT_TRUE(total->hasClass("day-card__total--met"));
}

TEST(HoursView, TodayIsExpandedWithItsStretchesAndTheRunningOneEndsNow) {
  // Two sessions on the same day, the second still open. Its break divides it into three rows, so
  // the day shows four rows in order of time.
  HoursView view = loaded({
      session("2025-03-05T08:00:00.000Z", "2025-03-05T10:00:00.000Z", {}, "first"),
      session("2025-03-05T13:00:00.000Z", std::nullopt,
              {{"2025-03-05T14:00:00.000Z", "2025-03-05T14:15:00.000Z"}}, "second"),
  });
  Element tree = render(view);
  EXPECT_NE(findByText(tree, "Today"), nullptr);
  EXPECT_NE(findByText(tree, "2 sessions"), nullptr);
  EXPECT_EQ(*header(tree, "Today").attrText("aria-expanded"), "true");
  // At 15:00 the last stretch has run from 14:15, hence 45m, and its end is written as "now" and
  // not as a clock time.
  EXPECT_THAT(
      stretches(tree),
      ElementsAre("Worked8:00 AM \u2013 10:00 AM2h 00m", "Worked1:00 PM \u2013 2:00 PM1h 00m",
                  "Break2:00 PM \u2013 2:15 PM15m", "Worked2:15 PM \u2013 now45m"));

  // Only the clock moves on by a minute, with the sessions unchanged: 2h + 1h + 46m gives the 3h
  // 46m expected for the day.
  view.nowMs += 60 * 1000;
  EXPECT_EQ(stretches(render(view)).back(), "Worked2:15 PM \u2013 now46m");
  EXPECT_NE(findByText(render(view), "3h 46m"), nullptr) << "today's total runs too";
}

TEST(HoursView, HeadersExpandOneDayAtATimeAndCollapseTheExpandedOne) {
  HoursView view = loaded({
      session("2025-03-04T08:00:00.000Z", "2025-03-04T09:00:00.000Z", {}, "tue"),
      session("2025-03-05T08:00:00.000Z", "2025-03-05T09:00:00.000Z", {}, "wed"),
  });
  // Both days have one session, but only today's is listed, because nothing has been toggled yet.
  ASSERT_EQ(stretches(render(view)).size(), 1u);

  // Collapsing today leaves no day expanded, today included.
  view.expanded = toggleDay(view, "2025-03-05");
  // None is a mode of its own, distinct from the default, which would open today again at the next
  // rendering.
  EXPECT_EQ(view.expanded.mode, HoursExpansion::Mode::None);
  Element collapsed = render(view);
  EXPECT_TRUE(stretches(collapsed).empty());
  EXPECT_EQ(*header(collapsed, "Today").attrText("aria-expanded"), "false");

  view.expanded = toggleDay(view, "2025-03-04");
  Element tuesday = render(view);
  EXPECT_EQ(*header(tuesday, "Tue").attrText("aria-expanded"), "true");
  // Opening Tuesday must not bring today back with it.
  EXPECT_EQ(*header(tuesday, "Today").attrText("aria-expanded"), "false");
  EXPECT_THAT(stretches(tuesday), ElementsAre("Worked8:00 AM \u2013 9:00 AM1h 00m"));

  view.expanded = toggleDay(view, "2025-03-05");
  // Today chosen by hand is held as a definite date and not as the default, though both look the
  // same on screen for now.
  EXPECT_EQ(view.expanded, (HoursExpansion{HoursExpansion::Mode::Day, "2025-03-05"}));

  // Opening the view afresh starts with today again.
  view.expanded = {};
  EXPECT_EQ(*header(render(view), "Today").attrText("aria-expanded"), "true");
}

TEST(HoursView, WithoutAZoneEverythingIsInUtcNotTheDevicesZone) {
  // The device zone is set outside the view and would reach into other tests, so it is set again
  // right after rendering, before the expectations.
  core::setDeviceZone("Asia/Tokyo");
  HoursView view = loaded({session("2025-03-04T23:30:00.000Z", "2025-03-05T00:30:00.000Z")},
                          "2025-03-05T01:00:00Z");
  view.tz.reset();
  // Today is 5 March and has no card of its own here, so Tuesday has to be opened to see any rows.
  view.expanded = toggleDay(view, "2025-03-04");
  Element tree = render(view);
  core::setDeviceZone("");
  // In Tokyo this would be Wednesday, 8:30 AM: today.
  EXPECT_NE(findByText(tree, "Tue, 4 Mar"), nullptr);
  // The session runs past midnight but belongs as a whole to the day it began on, so its full hour
  // appears under Tuesday as one row.
  EXPECT_THAT(stretches(tree), ElementsAre("Worked11:30 PM \u2013 12:30 AM1h 00m"));
}

}  // namespace
}  // namespace zelk::ui
