/*
 * Checks the rules that turn the app's state into a screen, a window size, a tray key and a
 * decision to show the window at launch. Table rows go through the chooser functions, and a named
 * trace ties a failure to its row. Tray keys are compared as exact strings, so a change in field
 * order, separator or rounding fails here. Where one state meets several rules, the rows fix which
 * rule wins.
 */
#include "ui/screen_rules.h"

#include <gtest/gtest.h>

#include "core/instant.h"
#include "ui/launch.h"
#include "ui/tray_key.h"

namespace zelk::ui {
namespace {

using core::WorkStatus;
using tracker::AuthStatus;

// Screen and size are expected separately because neither follows from the other: Finished is
// drawn at sizeDay with the Main key but at sizeFull while the ConfirmEnd key is still set.
struct ScreenCase {
  const char* name;
  ScreenState state;
  Screen screen;
  WindowSize size;
};

// Takes the status first so that most rows can stop there.
constexpr ScreenState signedIn(WorkStatus status, ViewKey key = ViewKey::Main,
                               bool conflict = false, bool online = true) {
  // The braces fill ScreenState by position, with key and conflict ahead of status, so a reordered
  // struct needs this line and the literal rows changed together.
  return {AuthStatus::SignedIn, key, conflict, status, online};
}

// Works on its own copy and sets the flag by name, since the positional rows end at the online
// value and leave the question at its default.
constexpr ScreenState askingAway(ScreenState state) {
  state.awayQuestion = true;
  return state;
}

TEST(ScreenRules, ViewAndSizeFollowAuthKeyConflictAndStatus) {
  // Precedence shown by the rows: signed out beats the away question, which beats Settings, and
  // Settings or Hours beat a conflict, which beats ConfirmEnd. ConfirmEnd only takes over while
  // working or on break. Being offline enlarges Working to sizeFull but leaves OnBreak at sizeDay.
  const std::vector<ScreenCase> cases = {
      {"signed out",
       {AuthStatus::SignedOut, ViewKey::Main, false, WorkStatus::Working, true},
       Screen::SignIn,
       sizeSignedOut},
      {"signed out keeps the hours key for after sign-in",
       {AuthStatus::SignedOut, ViewKey::Hours, true, WorkStatus::Working, true},
       Screen::SignIn,
       sizeSignedOut},
      {"not started", signedIn(WorkStatus::NotStarted), Screen::NotStarted, sizeNotStarted},
      {"a question about time away before settings and a conflict",
       askingAway(signedIn(WorkStatus::Working, ViewKey::Settings, true)), Screen::Away, sizeDay},
      {"signed out before a question about time away",
       askingAway({AuthStatus::SignedOut, ViewKey::Main, false, WorkStatus::Working, true}),
       Screen::SignIn, sizeSignedOut},
      {"working online", signedIn(WorkStatus::Working), Screen::Working, sizeDay},
      {"working offline", signedIn(WorkStatus::Working, ViewKey::Main, false, false),
       Screen::Working, sizeFull},
      {"on break offline", signedIn(WorkStatus::OnBreak, ViewKey::Main, false, false),
       Screen::OnBreak, sizeDay},
      {"finished", signedIn(WorkStatus::Finished), Screen::Finished, sizeDay},
      {"settings before a conflict", signedIn(WorkStatus::Working, ViewKey::Settings, true),
       Screen::Settings, sizeSettings},
      {"hours before a conflict", signedIn(WorkStatus::Working, ViewKey::Hours, true),
       Screen::Hours, sizeHours},
      {"conflict", signedIn(WorkStatus::Working, ViewKey::Main, true), Screen::Conflict, sizeFull},
      {"conflict before the end confirmation",
       signedIn(WorkStatus::Working, ViewKey::ConfirmEnd, true), Screen::Conflict, sizeFull},
      {"confirm end while working", signedIn(WorkStatus::Working, ViewKey::ConfirmEnd),
       Screen::ConfirmEnd, sizeFull},
      {"confirm end on break", signedIn(WorkStatus::OnBreak, ViewKey::ConfirmEnd),
       Screen::ConfirmEnd, sizeFull},
      {"confirm end key kept once finished", signedIn(WorkStatus::Finished, ViewKey::ConfirmEnd),
       Screen::Finished, sizeFull},
      {"confirm end key on a day not started",
       signedIn(WorkStatus::NotStarted, ViewKey::ConfirmEnd), Screen::NotStarted, sizeFull},
      {"loading draws the day at the signed-out size",
       {AuthStatus::Loading, ViewKey::Main, false, WorkStatus::NotStarted, true},
       Screen::NotStarted,
       sizeSignedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The streamed text adds the chosen screen's name to a failure message.
    EXPECT_EQ(chooseScreen(c.state), c.screen) << toString(chooseScreen(c.state));
    EXPECT_EQ(chooseWindowSize(c.state), c.size);
  }
}

TEST(TrayKey, StatusPendingCountAndWholeMinutes) {
  // 127 * 60 + 59 is 7679 seconds; the odd 59 are dropped, giving 127 where rounding would give
  // 128.
  EXPECT_EQ(trayKey(WorkStatus::Working, 0, 127 * 60 + 59), "working|0|127");
  EXPECT_EQ(trayKey(WorkStatus::OnBreak, 2, 60), "on_break|2|1");
  // A missing work time reads as 0 minutes, so the key keeps its three parts.
  EXPECT_EQ(trayKey(WorkStatus::NotStarted, 0, std::nullopt), "not_started|0|0");
  // Seconds within one minute must not change the key: 59 and 0 both give "working|0|0".
  EXPECT_EQ(trayKey(WorkStatus::Working, 0, 59), trayKey(WorkStatus::Working, 0, 0));
}

TEST(TrayKey, SignedOutIsOneKeyAndADayOfSessionsAddsItsMinutes) {
  tracker::DayView working;
  working.status = WorkStatus::Working;
  working.pendingCount = 1;
  tracker::DayView finished;
  finished.status = WorkStatus::Finished;
  // The two days differ in status and pending count, yet signing out reduces both to the same key.
  EXPECT_EQ(trayKey(working, {.signedIn = false}), trayKey(finished, {.signedIn = false}));
  EXPECT_EQ(trayKey(working, {}), "working|1|0");
  // The totals are appended after the usual three parts: 2 sessions, then 7859 seconds cut to 130
  // minutes. The third part stays 0 because it comes from the view, not from the totals.
  EXPECT_EQ(trayKey(finished, {.today = DayTotals{2, 130 * 60 + 59}}), "finished|0|0|2|130");
}

// The result is dereferenced without a check, so pass only text that parses as an instant.
core::EpochMs at(const char* instant) {
  return *core::parseInstant(instant);
}

TEST(LaunchDecision, AfterALoginLaunchOnlyWhenSignedOutOrTheDayIsDue) {
  // Used by the last row: 15:00 is past the 14:00 at which the default hours already keep the
  // window hidden, but before 17:00, so true proves the profile's hours were applied. The Berlin
  // row tests the zone likewise, as 05:30 UTC is 06:30 there in winter.
  core::WorkSettings nineToFive;
  nineToFive.workdayStart = "09:00";
  nineToFive.workdayEnd = "17:00";
  struct Case {
    const char* name;
    // Filled by position: started by the login, signed out, day status, current instant, zone,
    // work hours.
    LaunchFacts facts;
    bool show;
  };
  // 3 March 2025 is a Monday, 8 March a Saturday.
  const std::vector<Case> cases = {
      {"by hand, always",
       {false, false, WorkStatus::Working, at("2025-03-08T20:00:00Z"), {}, {}},
       true},
      {"signed out",
       {true, true, WorkStatus::NotStarted, at("2025-03-08T20:00:00Z"), {}, {}},
       true},
      {"working", {true, false, WorkStatus::Working, at("2025-03-03T09:00:00Z"), {}, {}}, false},
      {"Saturday",
       {true, false, WorkStatus::NotStarted, at("2025-03-08T09:00:00Z"), {}, {}},
       false},
      {"06:00 exactly",
       {true, false, WorkStatus::NotStarted, at("2025-03-03T06:00:00Z"), {}, {}},
       true},
      {"14:00 exactly",
       {true, false, WorkStatus::NotStarted, at("2025-03-03T14:00:00Z"), {}, {}},
       false},
      {"profile zone",
       {true, false, WorkStatus::NotStarted, at("2025-03-03T05:30:00Z"), "Europe/Berlin", {}},
       true},
      {"profile hours",
       {true, false, WorkStatus::NotStarted, at("2025-03-03T15:00:00Z"), "UTC", nineToFive},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shouldShowAtLaunch(c.facts), c.show);
  }
  // launchSize sees only the status, so Finished gives sizeFull here although chooseWindowSize
  // gives sizeDay for a finished day with the Main key.
  EXPECT_EQ(launchSize(WorkStatus::NotStarted), sizeNotStarted);
  EXPECT_EQ(launchSize(WorkStatus::Finished), sizeFull);
}

}  // namespace
}  // namespace zelk::ui
