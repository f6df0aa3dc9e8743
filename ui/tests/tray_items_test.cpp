/*
 * Checks the tray's menu, tooltip and JSON form against days built at a fixed now, so that every
 * time shown can be worked out by hand. The helpers below give one day for each status with a
 * session, and menu() flattens the entries into lines that compare easily. The later tests take
 * one rule each: zone, break, missing totals, several sessions.
 */
#include "ui/tray_items.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "ui/tests/day_fixture.h"
#include "ui/tray_item_json.h"

namespace zelk::ui {
namespace {

using core::WorkStatus;
using testing::day;
using testing::session;

// Separators become "---", which hides their label; a test of its own checks that it is empty.
std::vector<std::string> menu(const std::vector<TrayItem>& items) {
  std::vector<std::string> lines;
  for (const auto& item : items) {
    if (item.id == "sep") {
      lines.push_back("---");
    } else {
      // An absent value does not equal false, so only an entry explicitly disabled gets the
      // suffix.
      lines.push_back(item.id + ": " + item.label + (item.enabled == false ? " (disabled)" : ""));
    }
  }
  return lines;
}

// Working since 9:05 with 1 h 2 min 5 s worked.
tracker::DayView working() {
  return day(WorkStatus::Working, session("2025-03-03T09:05:00.000Z"), "2025-03-03T10:07:05Z");
}

// Worked 08:00 to 11:15, which is 03:15:00; the 25 minutes of the open break up to now do not
// count.
tracker::DayView onBreak() {
  return day(WorkStatus::OnBreak,
             session("2025-03-03T08:00:00.000Z", std::nullopt,
                     {{"2025-03-03T11:15:00.000Z", std::nullopt}}),
             "2025-03-03T11:40:00Z");
}

// 08:00 to 15:45 is 07:45:00; the session is closed, so the later now adds nothing.
tracker::DayView finished() {
  return day(WorkStatus::Finished, session("2025-03-03T08:00:00.000Z", "2025-03-03T15:45:00.000Z"),
             "2025-03-03T18:00:00Z");
}

TEST(TrayMenu, OffersThePunchesTheStatusAllows) {
  struct Case {
    const char* name;
    tracker::DayView view;
    std::vector<std::string> menu;
    std::string tooltip;
  };
  // The two spaces after the status word are part of the label. A finished day has no punches and
  // so one separator fewer than the others.
  const Case cases[] = {
      {"not started",
       day(WorkStatus::NotStarted, std::nullopt, "2025-03-03T08:00:00Z"),
       {"open: Open Work Tracker", "status: Not started (disabled)", "---", "start: Start Work",
        "---", "dashboard: Open Web Dashboard", "---", "quit: Quit"},
       "Not started"},
      {"working",
       working(),
       {"open: Open Work Tracker", "status: Working  01:02:05 \u00b7 since 9:05 AM (disabled)",
        "---", "break: Take Break", "end: End Work", "---", "dashboard: Open Web Dashboard", "---",
        "quit: Quit"},
       "Working \u00b7 01:02:05"},
      {"on break",
       onBreak(),
       {"open: Open Work Tracker", "status: On break  03:15:00 (disabled)", "---",
        "resume: Resume Work", "end: End Work", "---", "dashboard: Open Web Dashboard", "---",
        "quit: Quit"},
       "On break"},
      {"finished",
       finished(),
       {"open: Open Work Tracker", "status: Finished  07:45:00 (disabled)", "---",
        "dashboard: Open Web Dashboard", "---", "quit: Quit"},
       "Done for today"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menu(buildTrayItems(c.view, "UTC")), c.menu) << c.name;
    EXPECT_EQ(buildTrayTooltip(c.view), c.tooltip) << c.name;
  }
}

TEST(TrayMenu, SignedOutOffersNoPunchWhateverTheDay) {
  // The outbox may still hold the last account's punches, which project a running day.
  for (const auto& view : {day(WorkStatus::NotStarted, std::nullopt, "2025-03-03T08:00:00Z"),
                           working(), onBreak(), finished()}) {
    EXPECT_EQ(
        menu(buildTrayItems(view, "UTC", {.signedIn = false})),
        (std::vector<std::string>{"open: Open Work Tracker", "status: Signed out (disabled)", "---",
                                  "dashboard: Open Web Dashboard", "---", "quit: Quit"}));
    EXPECT_EQ(buildTrayTooltip(view, {.signedIn = false}), "Signed out");
  }
}

TEST(TrayMenu, AFinishedDayOfSeveralSessionsGivesTheDaysTimeBesideTheSessions) {
  // 8 * 3600 + 5 is 28805 seconds, shown as 08:00:05. It differs from the session's 07:45:00, so
  // mixing up the two figures would fail the test.
  const TrayContext context{.today = DayTotals{.sessions = 2, .workingSeconds = 8 * 3600 + 5}};
  EXPECT_EQ(buildTrayItems(finished(), "UTC", context)[1].label,
            "Finished  07:45:00 \u00b7 08:00:05 today in 2 sessions");
  // The tooltip leaves the day's total out.
  EXPECT_EQ(buildTrayTooltip(finished(), context), "Done for today");
}

TEST(TrayMenu, OnlyTheStatusLineCarriesEnabledAndSeparatorsHaveNoLabel) {
  for (const auto& item : buildTrayItems(working(), "UTC")) {
    EXPECT_EQ(item.enabled.has_value(), item.id == "status") << item.id;
    if (item.id == "sep") {
      EXPECT_EQ(item.label, "");
    }
  }
}

TEST(TrayMenu, StartTimeFollowsTheZone) {
  auto items = buildTrayItems(working(), "Europe/Berlin");
  // 09:05 UTC is 10:05 in Berlin, one hour ahead in early March. The time worked is a duration and
  // does not move with the zone.
  EXPECT_EQ(items[1].label, "Working  01:02:05 \u00b7 since 10:05 AM");
}

TEST(TrayMenu, BreakLineHoldsTheWorkReachedBeforeTheBreak) {
  // The same break seen an hour later: it has now lasted 85 minutes, and the figure is still
  // 03:15:00.
  tracker::DayView later = day(WorkStatus::OnBreak, onBreak().session, "2025-03-03T12:40:00Z");
  EXPECT_EQ(buildTrayItems(later, "UTC")[1].label, "On break  03:15:00");
}

TEST(TrayMenu, WorkingWithoutSessionOrTotalsShowsOnlyTheWord) {
  tracker::DayView bare = day(WorkStatus::Working, std::nullopt, "2025-03-03T10:00:00Z");
  // Without a time worked or a start time, both parts are empty and the two spaces remain. The
  // tooltip falls back to zero instead.
  EXPECT_EQ(buildTrayItems(bare, "UTC")[1].label, "Working  ");
  EXPECT_EQ(buildTrayTooltip(bare), "Working \u00b7 00:00:00");
}

TEST(TrayMenu, NotStartedShowsNoTimeEvenWithTotals) {
  // The session would give an hour of work; the status alone decides that no time is shown.
  tracker::DayView odd =
      day(WorkStatus::NotStarted, session("2025-03-03T09:00:00.000Z"), "2025-03-03T10:00:00Z");
  EXPECT_EQ(buildTrayItems(odd, "UTC")[1].label, "Not started");
  EXPECT_EQ(buildTrayTooltip(odd), "Not started");
}

TEST(TrayMenu, JsonFormCarriesEnabledOnlyWhereSet) {
  auto items =
      buildTrayItems(day(WorkStatus::NotStarted, std::nullopt, "2025-03-03T08:00:00Z"), "UTC");
  // The first three entries cover each form: without "enabled", with it, and a separator with an
  // empty label.
  items.resize(3);
  EXPECT_EQ(boost::json::serialize(toJson(items)),
            R"([{"id":"open","label":"Open Work Tracker"},)"
            R"({"id":"status","label":"Not started","enabled":false},{"id":"sep","label":""}])");
}

}  // namespace
}  // namespace zelk::ui
