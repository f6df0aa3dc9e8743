/*
 * Renders the views for the stages of a working day and checks the texts, tile values, buttons and
 * handlers a user would meet. A test builds a session with its breaks, passes it through day() for
 * a given moment, puts the result in a view and queries the rendered tree. No clock is read: the
 * instants are literals, so the durations can be worked out by hand. Where a view also takes
 * nowMs, it gets the same instant as day(), because the ticking figures and the day's totals have
 * to describe one moment. Many views are also rendered without a session, where zeros or empty
 * values must appear.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/confirm_end_view.h"
#include "ui/finished_view.h"
#include "ui/not_started_view.h"
#include "ui/on_break_view.h"
#include "ui/tests/day_fixture.h"
#include "ui/tests/tree_query.h"
#include "ui/working_view.h"

namespace zelk::ui {
namespace {

using core::WorkStatus;
using ::testing::Contains;
using testing::day;
using ::testing::ElementsAre;
using testing::findAllByRole;
using testing::findByFullText;
using testing::findByRole;
using testing::findByText;
using testing::handlerOf;
using testing::ms;
using testing::namesByRole;
using ::testing::Not;
using testing::session;
using testing::textOf;
using testing::textsOf;

// The text of the tile whose key is `key`.
std::string tileValue(const Element& tree, const std::string& key) {
  // A tile is matched by its class and by having exactly two children, the label first and the
  // value second.
  const Element* tile = testing::findFirst(tree, [&](const Element& node) {
    return node.hasClass("tile") && node.children.size() == 2 && textOf(node.children[0]) == key;
  });
  // An empty result can mean a missing tile as well as an empty value, so a comparison with ""
  // doesn't prove that the tile is there.
  return tile ? textOf(tile->children[1]) : std::string();
}

// Checks each listed name against the buttons in the tree, without regard to order and without
// noticing extra buttons. The order and the full set are checked with namesByRole.
void expectHandlers(const Element& tree,
                    const std::vector<std::pair<std::string, std::string>>& buttonHandlers) {
  for (const auto& [name, handler] : buttonHandlers) {
    auto found = findAllByRole(tree, "button");
    bool seen = false;
    // Doesn't stop at the first match, so when two buttons share a name, both must have the
    // expected handler.
    for (const auto& b : found) {
      if (b.name == name) {
        EXPECT_EQ(handlerOf(*b.element), handler) << name;
        seen = true;
      }
    }
    EXPECT_TRUE(seen) << "no button " << name;
  }
}

// --- not started -------------------------------------------------------------------------

TEST(NotStartedView, GreetsWithTheDateAndTimeOfDayInTheProfilesZone) {
  // 08:30 in Berlin on Monday 3 March 2025.
  Element tree = render(NotStartedView{.tz = "Europe/Berlin", .nowMs = ms("2025-03-03T07:30:00Z")});
  // Looks for these two texts among others, in any order.
  EXPECT_THAT(textsOf(tree), ::testing::IsSupersetOf({"Monday, 3 March", "Good morning"}));
  EXPECT_NE(findByRole(tree, "heading", "Good morning"), nullptr);
  EXPECT_NE(findByRole(tree, "heading", "Ready to start your work?"), nullptr);
  EXPECT_NE(findByText(tree, "Your timer starts only when you tap Start Work."), nullptr);
  EXPECT_NE(findByRole(tree, "img", "Zelk waving hello"), nullptr);

  // 17:00 UTC is 18:00 in Berlin, which already counts as evening.
  Element evening =
      render(NotStartedView{.tz = "Europe/Berlin", .nowMs = ms("2025-03-03T17:00:00Z")});
  EXPECT_NE(findByRole(evening, "heading", "Good evening"), nullptr);
}

TEST(NotStartedView, OffersStartNotNowHoursAndCloseWhichIsNotNow) {
  Element tree = render(NotStartedView{.tz = "UTC", .nowMs = ms("2025-03-03T08:30:00Z")});
  EXPECT_EQ(namesByRole(tree, "button"),
            (std::vector<std::string>{"My hours", "Close", "Start Work", "Not now"}));
  // Close and Not now share one handler, so closing the window counts as declining for the moment.
  expectHandlers(tree, {{"My hours", "onHours"},
                        {"Close", "onNotNow"},
                        {"Start Work", "onStart"},
                        {"Not now", "onNotNow"}});
  EXPECT_FALSE(findByRole(tree, "button", "Start Work")->hasFlag("disabled"));
}

TEST(NotStartedView, DisablesStartWorkWhileAStartIsInFlight) {
  Element tree =
      render(NotStartedView{.tz = "UTC", .nowMs = ms("2025-03-03T08:30:00Z"), .busy = true});
  EXPECT_TRUE(findByRole(tree, "button", "Start Work")->hasFlag("disabled"));
  // While a start is under way the user can still put the view away.
  EXPECT_FALSE(findByRole(tree, "button", "Not now")->hasFlag("disabled"));
}

// --- working -----------------------------------------------------------------------------

WorkingView workingAt(const char* now, int pendingCount = 0) {
  // Started 09:00, one closed break of 10 minutes.
  auto s = session("2025-03-03T09:00:00.000Z", std::nullopt,
                   {{"2025-03-03T09:30:00.000Z", "2025-03-03T09:40:00.000Z"}});
  // The same instant goes into nowMs and day(), so the running time and the totals agree.
  return WorkingView{
      .tz = "UTC", .nowMs = ms(now), .view = day(WorkStatus::Working, s, now, pendingCount)};
}

TEST(WorkingView, ShowsTheRunningTimeTheStartAndTheBreaksSoFar) {
  Element tree = render(workingAt("2025-03-03T10:12:05Z"));
  EXPECT_NE(findByText(tree, "Working for"), nullptr);
  // From 09:00:00 to 10:12:05 is 1:12:05, and the closed break of 10 minutes leaves 1:02:05.
  const Element* timer = findByText(tree, "01:02:05");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(*timer->attrText("aria-live"), "off") << "the timer is not announced as it ticks";
  EXPECT_EQ(tileValue(tree, "Started"), "9:00 AM");
  // The tile joins the total break time and the number of breaks.
  EXPECT_EQ(tileValue(tree, "Breaks so far"), "10m · 1");
  EXPECT_NE(findByFullText(tree, "Working"), nullptr);
  EXPECT_NE(findByText(tree, "Mon 3 Mar"), nullptr) << "the short date without its comma";
  EXPECT_NE(findByRole(tree, "img", "Zelk typing on a laptop"), nullptr);
}

TEST(WorkingView, OffersItsActionsInOrder) {
  Element tree = render(workingAt("2025-03-03T10:12:05Z"));
  // The dashboard is offered twice, near the top and again after End Work, and both entries belong
  // to the expected list.
  EXPECT_EQ(namesByRole(tree, "button"),
            (std::vector<std::string>{"My hours", "Open web dashboard", "Minimize to tray",
                                      "Settings", "Take Break", "End Work", "Open web dashboard"}));
  expectHandlers(tree, {{"My hours", "onHours"},
                        {"Open web dashboard", "onDashboard"},
                        {"Minimize to tray", "onMinimize"},
                        {"Settings", "onSettings"},
                        {"Take Break", "onBreak"},
                        {"End Work", "onEnd"}});
}

TEST(WorkingView, FootLineSaysWhatWaitsToSync) {
  // The rendered tree is a temporary that lives until the end of this statement. That is enough
  // here, as the pointer is only compared with null.
  EXPECT_NE(findByText(render(workingAt("2025-03-03T10:12:05Z", 2)), "Waiting to sync · 2"),
            nullptr);
  Element synced = render(workingAt("2025-03-03T10:12:05Z", 0));
  EXPECT_NE(findByText(synced, "Synced just now"), nullptr);
  // Searches for the phrase inside the texts, so a line with any count, even 0, would fail.
  EXPECT_THAT(textsOf(synced), Not(Contains(::testing::HasSubstr("Waiting to sync"))));
}

TEST(WorkingView, WithoutSessionOrTotalsShowsZeros) {
  // A day can claim to be working while it has no session. The view must then draw zeros and leave
  // the start time empty.
  Element tree =
      render(WorkingView{.tz = "UTC",
                         .nowMs = ms("2025-03-03T10:00:00Z"),
                         .view = day(WorkStatus::Working, std::nullopt, "2025-03-03T10:00:00Z")});
  EXPECT_NE(findByText(tree, "00:00:00"), nullptr);
  EXPECT_EQ(tileValue(tree, "Started"), "");
  EXPECT_EQ(tileValue(tree, "Breaks so far"), "0m · 0");
}

TEST(WorkingView, SessionsBeyondNinetyNineHoursShowThreeDigitHours) {
  // Four full days and four hours are 96 + 4 = 100 hours. The hours must neither wrap into days
  // nor lose a digit.
  auto s = session("2025-03-01T00:00:00.000Z");
  Element tree = render(WorkingView{.tz = "UTC",
                                    .nowMs = ms("2025-03-05T04:00:00Z"),
                                    .view = day(WorkStatus::Working, s, "2025-03-05T04:00:00Z")});
  EXPECT_NE(findByText(tree, "100:00:00"), nullptr);
}

TEST(WorkingView, GivesWayToTheOfflineViewWhileOffline) {
  WorkingView input = workingAt("2025-03-03T10:12:05Z");
  // The change is made on the view's input alone, so it is render() for WorkingView that switches
  // to the offline layout.
  input.online = false;
  Element tree = render(input);
  EXPECT_NE(findByText(tree, "Saved on this PC"), nullptr);
  // The buttons for hours and settings disappear along with the online layout.
  EXPECT_EQ(findByRole(tree, "button", "My hours"), nullptr);
  EXPECT_EQ(findByRole(tree, "button", "Settings"), nullptr);
}

// --- on break ----------------------------------------------------------------------------

OnBreakView onBreakAt(const char* now, bool online = true) {
  // A break without an end is the one still running.
  auto s = session("2025-03-03T09:00:00.000Z", std::nullopt,
                   {{"2025-03-03T12:00:00.000Z", std::nullopt}});
  return OnBreakView{
      .tz = "UTC", .nowMs = ms(now), .view = day(WorkStatus::OnBreak, s, now), .online = online};
}

TEST(OnBreakView, ShowsHowLongTheBreakHasLastedAndTheWorkBeforeIt) {
  Element tree = render(onBreakAt("2025-03-03T12:15:30Z"));
  EXPECT_NE(findByText(tree, "On break for"), nullptr);
  // The timer counts from the start of the open break, 12:00:00 to 12:15:30, and not from the
  // start of work.
  EXPECT_NE(findByText(tree, "00:15:30"), nullptr);
  EXPECT_EQ(tileValue(tree, "Break started"), "12:00 PM");
  // Work stops counting when the break opens: 09:00 to 12:00 gives three hours, although it is
  // already 12:15. Minutes have two digits when hours are shown, while zero time is written "0m".
  EXPECT_EQ(tileValue(tree, "Worked so far"), "3h 00m");
  EXPECT_NE(findByText(tree, "On Break"), nullptr);
  EXPECT_NE(findByText(tree, "Break 1 today"), nullptr);
  EXPECT_EQ(findByText(tree, "Offline"), nullptr);
  EXPECT_NE(findByRole(tree, "img", "Zelk relaxing with a cup of coffee"), nullptr);
}

TEST(OnBreakView, OffersResumeAndEndButNoDashboard) {
  Element tree = render(onBreakAt("2025-03-03T12:15:30Z"));
  // Unlike the working view, this list has no dashboard entry.
  EXPECT_EQ(namesByRole(tree, "button"),
            (std::vector<std::string>{"My hours", "Minimize to tray", "Settings", "Resume Work",
                                      "End work for today"}));
  expectHandlers(tree, {{"My hours", "onHours"},
                        {"Minimize to tray", "onMinimize"},
                        {"Settings", "onSettings"},
                        {"Resume Work", "onResume"},
                        {"End work for today", "onEnd"}});
}

TEST(OnBreakView, GainsAnOfflinePillWhileOffline) {
  // Being offline adds a label here, whereas WorkingView is replaced by another layout.
  Element tree = render(onBreakAt("2025-03-03T12:15:30Z", false));
  EXPECT_NE(findByText(tree, "Offline"), nullptr);
  EXPECT_NE(findByText(tree, "Resume Work"), nullptr) << "the view itself stays";
}

TEST(OnBreakView, CountsBreaksAndCopesWithoutSessionOrOpenBreak) {
  // One closed break and one open break make the current one number 2, so the closed break is
  // counted too.
  auto two = session("2025-03-03T09:00:00.000Z", std::nullopt,
                     {{"2025-03-03T10:00:00.000Z", "2025-03-03T10:10:00.000Z"},
                      {"2025-03-03T12:00:00.000Z", std::nullopt}});
  EXPECT_NE(
      findByText(render(OnBreakView{.tz = "UTC",
                                    .nowMs = ms("2025-03-03T12:01:00Z"),
                                    .view = day(WorkStatus::OnBreak, two, "2025-03-03T12:01:00Z")}),
                 "Break 2 today"),
      nullptr);

  Element bare =
      render(OnBreakView{.tz = "UTC",
                         .nowMs = ms("2025-03-03T12:01:00Z"),
                         .view = day(WorkStatus::OnBreak, std::nullopt, "2025-03-03T12:01:00Z")});
  // With no breaks recorded the number is still 1, since the status says that a break is on.
  EXPECT_NE(findByText(bare, "Break 1 today"), nullptr);
  EXPECT_NE(findByText(bare, "00:00:00"), nullptr);
  EXPECT_EQ(tileValue(bare, "Break started"), "");
  EXPECT_EQ(tileValue(bare, "Worked so far"), "0m");
}

TEST(OnBreakView, ABreakStartedAheadOfTheClockShowsZero) {
  // The clock is two seconds before the break's start at 12:00:00. The difference of -2 seconds
  // must be shown as zero, not as a negative time.
  Element tree = render(onBreakAt("2025-03-03T11:59:58Z"));
  EXPECT_NE(findByText(tree, "00:00:00"), nullptr);
}

// --- finished ----------------------------------------------------------------------------

TEST(FinishedView, SumsUpTheDayAndOffersAnotherSession) {
  // From 8:58 to 17:02 is 8h 04m, and the break of 30 minutes leaves 7h 34m.
  auto s = session("2025-03-03T08:58:00.000Z", "2025-03-03T17:02:00.000Z",
                   {{"2025-03-03T12:00:00.000Z", "2025-03-03T12:30:00.000Z"}});
  // The day is built at 18:00, almost an hour after the session ended, and that hour must not be
  // added to the figures.
  Element tree = render(
      FinishedView{.tz = "UTC", .view = day(WorkStatus::Finished, s, "2025-03-03T18:00:00Z")});
  EXPECT_NE(findByRole(tree, "heading", "Day done. Nice work."), nullptr);
  EXPECT_NE(findByText(tree, "8:58 AM to 5:02 PM"), nullptr);
  EXPECT_EQ(tileValue(tree, "Breaks"), "30m");
  EXPECT_EQ(tileValue(tree, "Working time"), "7h 34m");
  EXPECT_NE(findByText(tree, "Finished"), nullptr);
  EXPECT_EQ(namesByRole(tree, "button"),
            (std::vector<std::string>{"My hours", "Open web dashboard", "Minimize to tray",
                                      "Settings", "Start another session"}));
  expectHandlers(tree,
                 {{"Start another session", "onAnother"}, {"Open web dashboard", "onDashboard"}});
  EXPECT_FALSE(findByRole(tree, "button", "Start another session")->hasFlag("disabled"));
}

TEST(FinishedView, WithoutSessionLeavesTheTimesOut) {
  Element tree = render(FinishedView{
      .tz = "UTC", .view = day(WorkStatus::Finished, std::nullopt, "2025-03-03T18:00:00Z")});
  // The word between the two times stands for the whole range, so its absence shows that no
  // half-filled range is drawn.
  EXPECT_THAT(textsOf(tree), Not(Contains(::testing::HasSubstr(" to "))));
  EXPECT_EQ(tileValue(tree, "Working time"), "0m");
}

// --- end confirmation --------------------------------------------------------------------

std::string rowValue(const Element& tree, const std::string& key) {
  // Matches on the first child's own text and the number of children, with no class required,
  // unlike tileValue. A missing row also gives an empty string.
  const Element* row = testing::findFirst(tree, [&](const Element& node) {
    return node.children.size() == 2 && node.children[0].text == key;
  });
  return row ? textOf(row->children[1]) : std::string();
}

TEST(ConfirmEndView, ShowsTheDayAsItWouldCloseNowWithOpenBreaksEndedToo) {
  // The closed break counts 15 minutes, and the open one is counted up to now, 12:30 to 13:00, for
  // another 30. That makes 45 minutes of breaks in 4 hours, leaving 3h 15m.
  auto s = session("2025-03-03T09:00:00.000Z", std::nullopt,
                   {{"2025-03-03T10:00:00.000Z", "2025-03-03T10:15:00.000Z"},
                    {"2025-03-03T12:30:00.000Z", std::nullopt}});
  Element tree =
      render(ConfirmEndView{.tz = "UTC",
                            .nowMs = ms("2025-03-03T13:00:00Z"),
                            .view = day(WorkStatus::OnBreak, s, "2025-03-03T13:00:00Z")});
  EXPECT_NE(findByRole(tree, "heading", "End work for today?"), nullptr);
  EXPECT_EQ(rowValue(tree, "Started"), "9:00 AM");
  EXPECT_EQ(rowValue(tree, "Ending at"), "1:00 PM");
  EXPECT_EQ(rowValue(tree, "Total duration"), "4h 00m");
  // The sign is the Unicode minus U+2212 followed by a space, not a hyphen.
  EXPECT_EQ(rowValue(tree, "Total break time"), "\u2212 45m");
  EXPECT_EQ(rowValue(tree, "Working time"), "3h 15m");
  EXPECT_EQ(namesByRole(tree, "button"), (std::vector<std::string>{"Back", "Cancel", "End Work"}));
  // Back and Cancel lead to the same handler, and End Work is the one that confirms.
  expectHandlers(tree, {{"Back", "onBack"}, {"Cancel", "onBack"}, {"End Work", "onConfirm"}});
  EXPECT_FALSE(findByRole(tree, "button", "End Work")->hasFlag("disabled"));
}

TEST(ConfirmEndView, DisablesEndWorkWhileTheEndIsInFlightButNotCancel) {
  auto s = session("2025-03-03T09:00:00.000Z");
  Element tree = render(ConfirmEndView{.tz = "UTC",
                                       .nowMs = ms("2025-03-03T13:00:00Z"),
                                       .view = day(WorkStatus::Working, s, "2025-03-03T13:00:00Z"),
                                       .busy = true});
  EXPECT_TRUE(findByRole(tree, "button", "End Work")->hasFlag("disabled"));
  // Leaving the confirmation stays possible while the end is being sent.
  EXPECT_FALSE(findByRole(tree, "button", "Cancel")->hasFlag("disabled"));
}

TEST(ConfirmEndView, WithoutSessionTheClosingFiguresAreZero) {
  Element tree = render(
      ConfirmEndView{.tz = "UTC",
                     .nowMs = ms("2025-03-03T13:00:00Z"),
                     .view = day(WorkStatus::Working, std::nullopt, "2025-03-03T13:00:00Z")});
  EXPECT_EQ(rowValue(tree, "Total duration"), "0m");
  EXPECT_EQ(rowValue(tree, "Total break time"), "\u2212 0m");
  EXPECT_EQ(rowValue(tree, "Working time"), "0m");
  // The end time comes from nowMs, so it is shown even when there is no session to close.
  EXPECT_EQ(rowValue(tree, "Ending at"), "1:00 PM");
}

TEST(TodayViews, ASessionAWrongClockStampedShowsNoTimerOfMillionsOfHours) {
  // A start and a break punched while the device's clock stood in year 1.
  const char* now = "2026-12-21T09:00:00Z";
  // Counted plainly, a start in year 1 would give more than 17 million hours by 2026. The break is
  // just as old, so both the work timer and the break timer are put to the test.
  auto s = session("0001-01-01T09:00:00.000Z", std::nullopt,
                   {{"0001-01-01T10:00:00.000Z", std::nullopt}});
  Element working =
      render(WorkingView{.tz = "UTC", .nowMs = ms(now), .view = day(WorkStatus::Working, s, now)});
  // Such a span must be shown as zero, not as a huge number.
  EXPECT_NE(findByText(working, "00:00:00"), nullptr);
  Element onBreak =
      render(OnBreakView{.tz = "UTC", .nowMs = ms(now), .view = day(WorkStatus::OnBreak, s, now)});
  EXPECT_NE(findByText(onBreak, "00:00:00"), nullptr);
  EXPECT_EQ(tileValue(onBreak, "Worked so far"), "0m");
  // The confirmation works out its closing figures with the break ended now, so it is checked
  // separately with the same session.
  Element ending = render(
      ConfirmEndView{.tz = "UTC", .nowMs = ms(now), .view = day(WorkStatus::OnBreak, s, now)});
  EXPECT_EQ(rowValue(ending, "Working time"), "0m");
}

}  // namespace
}  // namespace zelk::ui
