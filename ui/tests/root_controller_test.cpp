/*
 * Drives a RootController with a fake tracker, a recording bridge, an in-memory store and a clock
 * that the tests move by hand. A test sets the day or the tracker's next state, then publishes it
 * with change(), moves time on, or sends a page event or tray choice. The loop is run until idle,
 * and the outcome is read from the bridge's calls, the messages to the page and the tree last
 * sent. Work held in the fake tracker stays in flight until released, which is how late answers
 * and double clicks are tested.
 */
#include "ui/root_controller.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "core/instant.h"
#include "engine/testing/fake_time.h"
#include "tracker/memory_local_store.h"
#include "ui/testing/fake_tracker.h"
#include "ui/testing/recording_bridge.h"
#include "ui/tests/tree_query.h"

namespace zelk::ui {
namespace {

using core::WorkStatus;
using tracker::AuthStatus;
using Strings = std::vector<std::string>;
namespace tq = zelk::ui::testing;

// The result is dereferenced unchecked, so the text must be a valid instant.
core::EpochMs at(const char* instant) {
  return *core::parseInstant(instant);
}

// With the default UTC zone the clock times on screen read the same as the instants in the tests;
// pass another zone to see a conversion.
client::Profile profile(std::string zone = "UTC") {
  client::Profile p;
  p.name = "Ada";
  p.email = "ada@example.com";
  p.timezone = std::move(zone);
  return p;
}

// The session starts at 08:00, an hour before the fixture's clock, but workingSeconds is whatever
// the test gives and does not follow from the two. A test of a running timer therefore sets the
// next figure itself before it moves time on. No break is listed, even for OnBreak; a test that
// needs the break's age adds one.
tracker::DayView day(WorkStatus status, std::int64_t workingSeconds = 0, int pending = 0) {
  tracker::DayView view;
  view.status = status;
  if (status != WorkStatus::NotStarted) {
    view.session = core::Session{"s1", std::nullopt, "2025-03-03T08:00:00.000Z", std::nullopt, {}};
    view.totals = core::SessionTotals{workingSeconds, 0, workingSeconds, ""};
  }
  view.pendingCount = pending;
  return view;
}

// This PC's start `id` at `localStart`, refused because the service's session began first.
tracker::ConflictInfo conflict(std::string id, std::string localStart, std::string serverStart) {
  tracker::OutboxEntry start;
  start.id = std::move(id);
  start.occurredAt = std::move(localStart);
  start.status = tracker::OutboxStatus::Conflict;
  return {start, std::move(serverStart), "s0"};
}

// The controller keeps references to the fakes and posts to the context, so it is declared last
// and the destructor drops it while they are still alive. The default state is a signed-in user on
// a Monday at 09:00 UTC who has not started work.
struct ControllerTest : ::testing::Test {
  boost::asio::io_context context;
  engine::testing::FakeClock clock{at("2025-03-03T09:00:00Z")};  // a Monday
  engine::testing::FakeSleep timers{clock, [this] { settle(); }};
  tracker::MemoryLocalStore store;
  testing::FakeTracker fake;
  testing::RecordingBridge bridge;
  std::vector<boost::json::value> pageMessages;
  std::unique_ptr<RootController> controller;

  ControllerTest() {
    fake.next.auth = AuthStatus::SignedIn;
    fake.next.profile = profile();
    fake.day = day(WorkStatus::NotStarted);
  }
  ~ControllerTest() override { controller.reset(); }

  // The state is published before the controller is built, so a test sets fake.next and fake.day
  // first and calls change() for later edits. Passing false starts with the window closed, as
  // after a launch into the tray.
  void mount(bool open = true) {
    fake.publish();
    controller = std::make_unique<RootController>(
        ControllerDeps{fake, bridge, store, timers.sleeper(), clock.clock(),
                       [this](std::string m) { pageMessages.push_back(boost::json::parse(m)); },
                       "http://localhost:3000", context.get_executor()},
        open);
    controller->mount();
    settle();
  }
  // Running out of work leaves an io_context stopped, and a stopped one runs nothing, hence the
  // restart before each poll. The loop goes on until a poll finds no ready handler, so handlers
  // that post further handlers are followed to the end. It does not wait for anything that is not
  // ready yet.
  void settle() {
    context.restart();
    while (context.poll() > 0) context.restart();
  }
  void advance(std::int64_t ms) {
    timers.advance(ms);
    settle();
  }
  // Moves time on second by second, letting each tick render.
  void tickFor(std::int64_t seconds) {
    for (std::int64_t i = 0; i < seconds; ++i) advance(1000);
  }
  void change() {
    fake.changed();
    settle();
  }
  // The loop is settled after the event, so its effects are in place when this returns. A test
  // that needs two events with nothing in between calls pageEvent itself.
  void event(std::string handler, std::optional<std::string> value = std::nullopt,
             std::map<std::string, std::string, std::less<>> fields = {}) {
    PageEvent e;
    e.handler = std::move(handler);
    e.text = std::move(value);
    e.fields = std::move(fields);
    controller->pageEvent(e);
    settle();
  }
  // Keeps the order of the calls. The show is matched by its beginning because the size follows
  // it, as in "showWindow 380x400".
  Strings windowCalls() const {
    Strings out;
    for (const auto& call : bridge.calls)
      if (call.rfind("showWindow", 0) == 0 || call == "hideWindow") out.push_back(call);
    return out;
  }
  // Whole trees and patches both count as one drawing each, so a test that cares which one was
  // sent looks at the message's type.
  int renders() const {
    int n = 0;
    for (const auto& m : pageMessages) n += m.at("type") == "render" || m.at("type") == "patch";
    return n;
  }
  // Needs a tree to have been sent, so a test that mounts with the window closed has to open it
  // first.
  const Element& tree() const { return *controller->sentTree(); }
};

TEST_F(ControllerTest, MountShowsAtTheRuleSizeAndRendersWithThatSize) {
  fake.next.auth = AuthStatus::SignedOut;
  fake.next.profile.reset();
  mount();
  EXPECT_EQ(windowCalls(), Strings{"showWindow 380x400"});
  ASSERT_EQ(pageMessages.size(), 1u);
  EXPECT_EQ(pageMessages[0].at("size"), (boost::json::object{{"width", 380}, {"height", 400}}));
  EXPECT_EQ(controller->shownScreen(), Screen::SignIn);
  EXPECT_EQ(bridge.callsOf("setTray"), Strings{"setTray Signed out"});
}

TEST_F(ControllerTest, UnchangedTreesAreNotSentAgain) {
  fake.day = day(WorkStatus::Finished, 3600);
  mount();
  tickFor(5);
  change();
  // The finished day's figures do not move, so five seconds and a change notice with equal content
  // add nothing to the mount's one drawing.
  EXPECT_EQ(renders(), 1);
  // A running timer changes the tree every second.
  fake.day = day(WorkStatus::Working, 100);
  change();
  fake.day = day(WorkStatus::Working, 101);
  tickFor(1);
  // One drawing from the mount, one for the switch to Working, and one for the tick from 100 to
  // 101 seconds.
  EXPECT_EQ(renders(), 3);
}

TEST_F(ControllerTest, APageOutOfSightIsNotDrawnAndTheClockWakesOnlyWhenTheTrayTurns) {
  // The session began at 08:00:00.000, so its working minutes turn at each whole minute.
  fake.day = day(WorkStatus::Working, 59);
  mount();
  const int first = renders();
  controller->pageVisible(false);
  settle();
  // Read after the page's going out of sight has settled, so that only the views taken during the
  // following ticks are counted.
  const int views = fake.views;
  tickFor(59);
  // Ticking each second would have projected the day 59 times.
  EXPECT_EQ(fake.views, views + 1) << "only the reminder's half-minute check";
  fake.day = day(WorkStatus::Working, 60);
  // This tick reaches 09:01:00, a whole minute after the session's start, and the figure goes from
  // 59 to 60 seconds. The tray's minute turns from 0 to 1 and is pushed; the page, still out of
  // sight, gets nothing.
  tickFor(1);
  EXPECT_EQ(renders(), first);
  EXPECT_EQ(bridge.callsOf("setTray").size(), 2u) << "the tray reaches the new minute";
  controller->pageVisible(true);
  settle();
  EXPECT_EQ(renders(), first + 1);
  EXPECT_EQ(tq::findFirst(tree(), [](const Element& e) { return e.hasClass("timer"); })->text,
            "00:01:00");
  fake.day = day(WorkStatus::Working, 61);
  tickFor(1);
  EXPECT_EQ(renders(), first + 2) << "in sight again, the timer ticks every second";
}

TEST_F(ControllerTest, WhereTheWindowCannotBeHiddenMinimizeIsNotOfferedAndNotNowKeepsItLive) {
  bridge.canHide = false;
  fake.day = day(WorkStatus::Working, 100);
  mount();
  EXPECT_EQ(tq::findByRole(tree(), "button", "Minimize to tray"), nullptr);
  // The event is sent although the button is missing from the tree, to show that the window stays
  // open even if a page asks.
  event("onMinimize");
  EXPECT_TRUE(controller->windowOpen());

  fake.day = day(WorkStatus::NotStarted);
  change();
  event("onNotNow");
  EXPECT_TRUE(controller->windowOpen());
  EXPECT_TRUE(store.load(core::reminderStorageKey)) << "the dismissal is kept all the same";
  EXPECT_EQ(bridge.callsOf("hideWindow").size(), 0u);
  const int before = renders();
  fake.day = day(WorkStatus::Working, 5);
  change();
  EXPECT_EQ(renders(), before + 1) << "still drawing";
}

TEST_F(ControllerTest, ATickOfTheRunningTimerSendsOnlyItsText) {
  fake.day = day(WorkStatus::Working, 100);
  mount();
  fake.day = day(WorkStatus::Working, 101);
  tickFor(1);
  ASSERT_EQ(pageMessages.back().at("type"), "patch");
  const auto& changes = pageMessages.back().at("changes").as_array();
  ASSERT_EQ(changes.size(), 1u);
  // 101 seconds are one minute and 41 seconds. The patch holds this one change, so the rest of the
  // tree is not sent again.
  EXPECT_EQ(changes[0].at("text"), "00:01:41");
}

TEST_F(ControllerTest, TheClockTicksWhenTheRunningTimerTurnsASecond) {
  // Started at 08:00:00.400: the timer turns at .400 of every second of the clock.
  fake.day = day(WorkStatus::Working, 3599);
  fake.day.session->startedAt = "2025-03-03T08:00:00.400Z";
  mount();
  const int first = renders();
  // The figure is set ahead of time, so the drawing shows exactly when the controller looked: at
  // 09:00:00.399 the session is 3599.999 seconds old and nothing is sent, and one millisecond
  // later it is 3600 and the timer reads 01:00:00.
  fake.day.totals->workingSeconds = 3600;
  advance(399);
  EXPECT_EQ(renders(), first);
  advance(1);
  EXPECT_EQ(renders(), first + 1);
  EXPECT_EQ(tq::findFirst(tree(), [](const Element& e) { return e.hasClass("timer"); })->text,
            "01:00:00");
  fake.day.totals->workingSeconds = 3601;
  advance(999);
  EXPECT_EQ(renders(), first + 1);
  advance(1);
  EXPECT_EQ(renders(), first + 2);

  // A resume moves the phase: the next tick comes at the new stretch's whole seconds.
  fake.day.session->startedAt = "2025-03-03T08:00:00.900Z";
  // The clock stands at 09:00:01.400 and the figure is still 3601, so this change draws nothing.
  // It does move the next wake to .900, which is 500 milliseconds away: nothing after 499, a
  // drawing after one more.
  change();
  fake.day.totals->workingSeconds = 3602;
  advance(499);
  EXPECT_EQ(renders(), first + 2);
  advance(1);
  EXPECT_EQ(renders(), first + 3);
}

TEST_F(ControllerTest, AHiddenWindowSendsNoRendersButKeepsTheTrayCurrent) {
  fake.day = day(WorkStatus::Working, 60 * 60);
  mount(false);
  EXPECT_TRUE(windowCalls().empty());
  EXPECT_EQ(renders(), 0);
  EXPECT_EQ(bridge.callsOf("setTray").size(), 1u);

  // Set before the minute passes, so the push at 09:01:00 already reads 01:01:00. The switch to a
  // break is then pushed at once by the change notice, without waiting for a minute to turn.
  fake.day = day(WorkStatus::Working, 61 * 60);
  tickFor(60);  // the session's working minutes turn at whole minutes of the clock
  fake.day = day(WorkStatus::OnBreak, 61 * 60);
  change();
  EXPECT_EQ(renders(), 0);
  EXPECT_EQ(bridge.callsOf("setTray"), (Strings{"setTray Working · 01:00:00",
                                                "setTray Working · 01:01:00", "setTray On break"}));

  controller->trayAction("open");
  settle();
  EXPECT_EQ(windowCalls(), Strings{"showWindow 340x430"});
  // The states passed through while hidden are not replayed: opening sends one tree, of the break
  // that is on now.
  EXPECT_EQ(renders(), 1);
  EXPECT_EQ(controller->shownScreen(), Screen::OnBreak);
}

TEST_F(ControllerTest, TheFirstTreeAfterAShowReadsTheClockOfTheMomentNotOfTheLastHiddenTick) {
  // Out of sight the clock wakes once a minute, when the tray's figures turn; the window
  // opened between two wakes shows the break at its true age.
  fake.day = day(WorkStatus::OnBreak, 600);
  fake.day.session->breaks = {{"2025-03-03T08:59:30.000Z", std::nullopt}};
  mount(false);
  advance(20'000);  // the break's next whole minute is at 09:00:30
  controller->trayAction("open");
  settle();
  ASSERT_EQ(renders(), 1);
  // From 08:59:30 to 09:00:20 is fifty seconds. A tree drawn with the time of the mount would read
  // 00:00:30.
  EXPECT_EQ(tq::findFirst(tree(), [](const Element& e) { return e.hasClass("timer"); })->text,
            "00:00:50");
}

TEST_F(ControllerTest, AWindowTheHostHidOnItsOwnIsSentNothingUntilItIsShownWhole) {
  // The window manager's close: the host hides the window and says so.
  fake.day = day(WorkStatus::Working, 59);
  mount();
  // The settings are opened first so that the hiding can be seen to leave them: the window comes
  // back on the day's view.
  event("onSettings");
  controller->windowVisibility(false);
  settle();
  const std::size_t sent = pageMessages.size();
  for (std::int64_t s = 60; s < 120; ++s) {
    fake.day = day(WorkStatus::Working, s);
    tickFor(1);
  }
  EXPECT_EQ(pageMessages.size(), sent) << "a minute out of sight sends the page nothing";
  EXPECT_TRUE(bridge.callsOf("setTray").back().starts_with("setTray Working · 00:01"))
      << "the tray follows the minutes";
  EXPECT_EQ(bridge.callsOf("hideWindow").size(), 0u) << "the host had hidden it already";

  // Shown again by the host: one whole tree of the moment, the day's own view.
  controller->windowVisibility(true);
  settle();
  // Exactly one message, and a whole tree rather than a patch, although the day changed sixty
  // times meanwhile. The last figure was 119 seconds, hence 00:01:59 below.
  ASSERT_EQ(pageMessages.size(), sent + 1);
  EXPECT_EQ(pageMessages.back().at("type"), "render");
  EXPECT_EQ(controller->shownScreen(), Screen::Working);
  EXPECT_EQ(tq::findFirst(tree(), [](const Element& e) { return e.hasClass("timer"); })->text,
            "00:01:59");
}

TEST_F(ControllerTest, TrayIsPushedOnlyWhenStatusPendingMinutesOrZoneChange) {
  fake.day = day(WorkStatus::Working, 59);
  mount();
  for (std::int64_t s = 60; s < 130; ++s) {  // seventy ticks cross two whole minutes
    fake.day = day(WorkStatus::Working, s);
    tickFor(1);
  }
  // One push from the mount at 59 seconds, then one at 60 and one at 120. The ticks in between
  // change only seconds and push nothing.
  EXPECT_EQ(bridge.callsOf("setTray").size(), 3u);
  fake.day = day(WorkStatus::Working, 129, 1);
  change();
  EXPECT_EQ(bridge.callsOf("setTray").size(), 4u);
  // In March Berlin is one hour ahead of UTC, so the 08:00 start reads 9:00 AM. The status and the
  // minute stay the same, which leaves the zone as the only cause of this push.
  fake.next.profile = profile("Europe/Berlin");
  change();
  ASSERT_EQ(bridge.callsOf("setTray").size(), 5u);
  // The status line now reads the start in the new zone.
  EXPECT_EQ(bridge.trays.back()[1].label, "Working  00:02:09 · since 9:00 AM");
}

TEST_F(ControllerTest, TrayChoices) {
  fake.day = day(WorkStatus::OnBreak, 600);
  mount();
  // Unlike page events, these choices are not held to the view on screen: during a break all three
  // punches still reach the tracker. An unknown id is ignored.
  for (const char* id : {"start", "break", "resume", "dashboard", "quit", "bogus"})
    controller->trayAction(id);
  settle();
  EXPECT_EQ(fake.calls, (Strings{"start", "takeBreak", "resume"}));
  EXPECT_EQ(bridge.callsOf("openUrl"), Strings{"openUrl http://localhost:3000"});
  EXPECT_EQ(bridge.callsOf("quit"), Strings{"quit"});

  // "end" asks first, in a window that is shown and focused at the tall size.
  bridge.calls.clear();
  // The window is put away first, so that the question has to open it again. The tracker must not
  // be told to end anything until the user confirms.
  event("onMinimize");
  controller->trayAction("end");
  settle();
  EXPECT_EQ(windowCalls(), (Strings{"hideWindow", "showWindow 380x680"}));
  EXPECT_EQ(controller->viewKey(), ViewKey::ConfirmEnd);
  EXPECT_EQ(controller->shownScreen(), Screen::ConfirmEnd);
  EXPECT_TRUE(fake.count("end") == 0);
}

TEST_F(ControllerTest, OpenShowsAgainEvenWhenMeantToBeOpen) {
  // The host hides the window on a close request without telling; "open" must bring it back.
  mount();
  controller->trayAction("open");
  settle();
  EXPECT_EQ(windowCalls(), (Strings{"showWindow 320x310", "showWindow 320x310"}));
  // The second show comes with no second drawing, since the page still has the same tree.
  EXPECT_EQ(renders(), 1);
}

TEST_F(ControllerTest, GoingOfflineWhileWorkingGrowsTheWindowAndBackShrinksIt) {
  fake.day = day(WorkStatus::Working, 600);
  mount();
  fake.next.online = false;
  change();
  fake.next.online = true;
  change();
  // The size follows what the view has to hold: the offline working view needs the tall window,
  // and the usual size returns with the connection.
  EXPECT_EQ(windowCalls(),
            (Strings{"showWindow 340x430", "showWindow 380x680", "showWindow 340x430"}));
  controller->networkBack();
  EXPECT_EQ(fake.count("notifyOnline"), 1);
}

TEST_F(ControllerTest, APageEventCountsOnlyWhenTheTreeLastSentOffersIt) {
  fake.day = day(WorkStatus::Working, 600);
  mount();
  fake.next.online = false;
  change();
  // The offline working view offers no way to the hours, the settings or the dashboard.
  for (const char* handler : {"onHours", "onSettings", "onDashboard"}) event(handler);
  EXPECT_EQ(controller->shownScreen(), Screen::Working);
  EXPECT_TRUE(bridge.callsOf("openUrl").empty());

  fake.next.online = true;
  change();
  // The same event that was ignored offline now acts, because the tree sent after the reconnection
  // offers it.
  event("onHours");
  EXPECT_EQ(controller->shownScreen(), Screen::Hours);
}

TEST_F(ControllerTest, FlushRunsFromMountWhileHeartbeatAndReminderWaitForSignIn) {
  fake.next.auth = AuthStatus::SignedOut;
  mount();
  advance(300'000);
  // One flush a minute, so five in 300 seconds, though nobody is signed in.
  EXPECT_EQ(fake.count("flush"), 5);
  EXPECT_EQ(fake.count("heartbeat"), 0);

  fake.next.auth = AuthStatus::SignedIn;
  change();
  // The heartbeat's period is 300 seconds and is counted from the sign-in, not from the mount. At
  // 299 seconds there is none, one second later there is the first.
  advance(299'000);
  EXPECT_EQ(fake.count("heartbeat"), 0);  // the first one period after sign-in
  advance(1000);
  EXPECT_EQ(fake.count("heartbeat"), 1);

  fake.next.auth = AuthStatus::SignedOut;
  change();
  // Two whole periods pass signed out without a heartbeat, so the sign-out stops the loop.
  advance(600'000);
  EXPECT_EQ(fake.count("heartbeat"), 1);
}

TEST_F(ControllerTest, ReminderAfterNotNowComesAt45And165MinutesOnly) {
  mount();
  event("onNotNow");  // 09:00 on a Monday
  EXPECT_FALSE(controller->windowOpen());
  EXPECT_EQ(windowCalls().back(), "hideWindow");
  ASSERT_TRUE(store.values.contains("zelk.reminders.v1"));

  // The reminder is checked each half minute. At 09:44:30 the dismissal is 44 and a half minutes
  // old, too young; the next check falls exactly on 45 minutes.
  advance(44 * 60'000 + 30'000);  // 09:44:30
  EXPECT_TRUE(bridge.callsOf("notify").empty());
  advance(30'000);  // the check at 09:45:00
  EXPECT_EQ(
      bridge.callsOf("notify"),
      Strings{
          "notify Ready to start work? / Click the Zelk icon in the tray to start your timer."});
  // A click on it opens the window.
  EXPECT_EQ(bridge.notices.back(), (std::vector<NoticeAction>{openNoticeAction()}));
  advance(120 * 60'000);  // 11:45
  EXPECT_EQ(bridge.callsOf("notify").size(), 2u);
  // Six more hours of the same unstarted day bring no third reminder, and the stored record counts
  // two as sent.
  advance(6 * 60 * 60'000);
  EXPECT_EQ(bridge.callsOf("notify").size(), 2u);
  EXPECT_EQ(core::parseReminderRecord(store.values["zelk.reminders.v1"])->sent, 2);
}

TEST_F(ControllerTest, WithoutAProfileTheTrayIsPushedOnceAndRemindersStillCome) {
  // Signed in while the service could not be reached at boot: no profile, so no zone.
  fake.next.profile.reset();
  mount();
  // A missing zone must compare equal to the missing zone before it; otherwise each of these ticks
  // would push the tray again.
  tickFor(3);
  EXPECT_EQ(bridge.callsOf("setTray").size(), 1u);
  event("onNotNow");  // 09:00:03
  // This reaches 09:46:03, past the 45 minutes, so the reminder comes without a zone to work with.
  advance(46 * 60'000);
  EXPECT_EQ(bridge.callsOf("notify").size(), 1u);
}

TEST_F(ControllerTest, NoReminderOnceWorkHasStartedNorWhileSignedOut) {
  mount();
  event("onNotNow");
  fake.day = day(WorkStatus::Working, 60);
  change();
  // The dismissal would be due a reminder at 09:45, within this hour, but the day shows work. In
  // the next hour the day is unstarted again and the missing sign-in is what keeps it silent.
  advance(60 * 60'000);
  fake.day = day(WorkStatus::NotStarted);
  fake.next.auth = AuthStatus::SignedOut;
  change();
  advance(60 * 60'000);
  EXPECT_TRUE(bridge.callsOf("notify").empty());
}

TEST_F(ControllerTest, AReminderWhoseCountCannotBeStoredIsNotRepeated) {
  mount();
  event("onNotNow");
  // Writes fail only from here on, so the dismissal itself was stored. The count of the first
  // reminder at 09:45 cannot be, and the later checks up to 10:00 must not take the unchanged
  // record as a reason to notify again.
  store.failWrites = true;
  advance(60 * 60'000);
  EXPECT_EQ(bridge.callsOf("notify").size(), 1u);
}

TEST_F(ControllerTest, ConfirmEndKeepsEndWorkDisabledUntilTheEndCompletes) {
  fake.day = day(WorkStatus::Working, 600);
  mount();
  event("onEnd");
  EXPECT_EQ(controller->shownScreen(), Screen::ConfirmEnd);
  EXPECT_EQ(windowCalls().back(), "showWindow 380x680");
  // The end is kept in flight so that the second confirmation arrives while the first is being
  // worked on; it must not reach the tracker.
  fake.hold();
  event("onConfirm");
  event("onConfirm");
  EXPECT_EQ(fake.count("end"), 1);
  const Element* endWork = tq::findByRole(tree(), "button", "End Work");
  ASSERT_NE(endWork, nullptr);
  EXPECT_TRUE(endWork->hasFlag("disabled"));

  // The day is changed before the release, so when the end completes the controller finds a
  // finished day and goes from the question back to the main view.
  fake.day = day(WorkStatus::Finished, 600);
  fake.release();
  settle();
  EXPECT_EQ(controller->viewKey(), ViewKey::Main);
  EXPECT_EQ(controller->shownScreen(), Screen::Finished);
  EXPECT_EQ(windowCalls().back(), "showWindow 340x430");
}

TEST_F(ControllerTest, StartWorkIsBusyUntilTheStartCompletesEvenWhenItFails) {
  mount();
  fake.hold();
  // The held start is set to fail, to show that a failure clears the busy state just as a success
  // would. The second click, made while busy, makes no call.
  fake.failures["start"] = "Could not save on this PC";
  event("onStart");
  event("onStart");
  EXPECT_TRUE(controller->busy());
  fake.release();
  settle();
  EXPECT_FALSE(controller->busy());
  EXPECT_EQ(fake.calls, Strings{"start"});
}

TEST_F(ControllerTest, OnlyTheHandlersOfTheViewOnScreenAct) {
  // The view of an unstarted day offers none of the three handlers below, so neither a punch nor a
  // change of view may follow from them.
  mount();  // not started
  event("onBreak");
  event("onSettings");
  event("onConfirm");
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(controller->viewKey(), ViewKey::Main);
}

TEST_F(ControllerTest, SettingsAskTheLaunchValueOnEveryVisitAndFlipBackOnRefusal) {
  fake.day = day(WorkStatus::Working, 600);
  bridge.autostartOn = true;
  mount();
  event("onSettings");
  EXPECT_EQ(controller->autostartEnabled(), true);
  EXPECT_EQ(windowCalls().back(), "showWindow 340x480");

  event("onAutostart", "false");
  EXPECT_EQ(controller->autostartEnabled(), false);
  EXPECT_FALSE(bridge.autostartOn);

  bridge.failAutostartSet = true;
  event("onAutostart", "true");
  // The set was refused, so the switch returns to false, the value before the click, rather than
  // staying where the user put it.
  EXPECT_EQ(controller->autostartEnabled(), false);  // refused: back where it was

  event("onBack");
  // When the host cannot answer, the value known from the earlier visit stays. The count of two
  // below shows that this visit did ask.
  bridge.failAutostartQuery = true;
  event("onSettings");
  EXPECT_EQ(controller->autostartEnabled(), false);
  EXPECT_EQ(bridge.callsOf("autostart.isEnabled").size(), 2u);

  fake.next.auth = AuthStatus::SignedOut;
  event("onSignOut");
  EXPECT_EQ(fake.calls.back(), "signOut");
  EXPECT_EQ(controller->viewKey(), ViewKey::Main);
}

TEST_F(ControllerTest, ALaunchAnswerOvertakenByTheUsersFlipDoesNotUndoIt) {
  fake.day = day(WorkStatus::Working, 600);
  mount();
  event("onSettings");  // off, known from here on
  event("onBack");
  // A timer that does not expire on its own serves as a gate: what waits on it goes on only when
  // the test cancels it.
  boost::asio::steady_timer gate(context, boost::asio::steady_timer::time_point::max());
  bridge.autostartAnswerGate = &gate;
  event("onSettings");           // asked again; the answer (off) is still on its way
  event("onAutostart", "true");  // the user flips it on meanwhile
  ASSERT_TRUE(bridge.autostartOn);
  gate.cancel();
  settle();
  EXPECT_EQ(controller->autostartEnabled(), true);
  // The gate is a local of this test while the bridge belongs to the fixture and outlives it, so
  // the pointer is cleared before it dangles.
  bridge.autostartAnswerGate = nullptr;
}

TEST_F(ControllerTest, TheSwitchIsInertUntilTheHostHasAnswered) {
  fake.day = day(WorkStatus::Working, 600);
  mount();
  fake.hold();  // not the bridge's answer: hold everything else
  // Sent without settling, so the question to the host is still open when the next event comes.
  // The flip is then dropped, not remembered for later.
  controller->pageEvent(PageEvent{"onSettings", {}, {}, {}});
  // Not settled: the answer has not come yet.
  controller->pageEvent(PageEvent{"onAutostart", "true", {}, {}});
  settle();
  EXPECT_TRUE(bridge.callsOf("autostart.set").empty());
}

TEST_F(ControllerTest, SignInSendsTrimmedEmailOnceAndRefusesBadInput) {
  fake.next.auth = AuthStatus::SignedOut;
  mount();
  // Both refusals happen before the tracker is called: an address with no @, then an empty
  // password.
  event("onSubmit", {}, {{"email", "ada"}, {"password", "pw"}});
  event("onSubmit", {}, {{"email", "ada@example.com"}, {"password", ""}});
  EXPECT_TRUE(fake.calls.empty());

  fake.hold();
  event("onSubmit", {}, {{"email", " ada@example.com "}, {"password", " pw "}});
  event("onSubmit", {}, {{"email", "ada@example.com"}, {"password", "pw"}});
  // The email loses its surrounding spaces but the password keeps them, since they may be part of
  // it; this is why two spaces stand before pw. The second submit, sent while the first is out, is
  // dropped.
  EXPECT_EQ(fake.calls, Strings{"signIn ada@example.com  pw "});
  EXPECT_TRUE(tq::findByRole(tree(), "button", "Sign in")->hasFlag("disabled"));

  fake.next.auth = AuthStatus::SignedIn;
  fake.release();
  change();
  EXPECT_EQ(controller->shownScreen(), Screen::NotStarted);
  EXPECT_EQ(windowCalls().back(), "showWindow 320x310");
}

// A failure nobody decides on (here not one the sign-in expects) is said once on standard error
// with what was running; the form is usable again.
TEST_F(ControllerTest, AnUnexpectedFailureIsReportedOnceAndFreesTheForm) {
  fake.next.auth = AuthStatus::SignedOut;
  // The prefix picks the kind of failure the fake raises; only the text after it appears in the
  // message.
  fake.failures["signIn"] = "fault: a fault of the program";
  mount();
  ::testing::internal::CaptureStderr();
  event("onSubmit", {}, {{"email", "ada@example.com"}, {"password", "pw"}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zelk: the sign-in failed: a fault of the program\n");
  EXPECT_FALSE(tq::findByRole(tree(), "button", "Sign in")->hasFlag("disabled"));
}

TEST_F(ControllerTest, HoursLoadEachVisitAndALateAnswerIsDropped) {
  core::Session s{"s1", "2025-03-03", "2025-03-03T08:00:00.000Z", "2025-03-03T08:30:00.000Z", {}};
  fake.week = {s};
  mount();
  event("onHours");
  EXPECT_EQ(controller->shownScreen(), Screen::Hours);
  EXPECT_EQ(windowCalls().back(), "showWindow 340x460");
  // The week's one session runs from 08:00 to 08:30, hence 30m.
  EXPECT_NE(tq::findByText(tree(), "30m"), nullptr);

  fake.hold();
  event("onBack");
  event("onHours");
  EXPECT_NE(tq::findByText(tree(), "Loading…"), nullptr);
  event("onBack");
  fake.failures["loadWeek"] = "Cannot reach the server.";
  // The failure arrives after the user went back, so the day's view stays. On the next visit the
  // load fails in sight and the view shows its own fixed text instead of the service's message.
  fake.release();
  settle();
  EXPECT_EQ(controller->shownScreen(), Screen::NotStarted);
  event("onHours");
  EXPECT_NE(tq::findByText(tree(), hoursLoadFailedText), nullptr);
  EXPECT_EQ(fake.count("loadWeek"), 3);
}

TEST_F(ControllerTest, ConflictResolvesOnceAndShowsTheFailure) {
  fake.day = day(WorkStatus::Working, 600);
  fake.next.conflict = conflict("e1", "2025-03-03T09:10:00.000Z", "2025-03-03T08:30:00.000Z");
  mount();
  EXPECT_EQ(controller->shownScreen(), Screen::Conflict);
  EXPECT_EQ(windowCalls().back(), "showWindow 380x680");

  event("onChooseReview");
  fake.hold();
  fake.failures["askManagerToReview"] = "Cannot reach the server.";
  event("onResolve");
  // The first resolve is still held, so this second one must make no further call.
  event("onResolve");
  fake.release();
  settle();
  EXPECT_EQ(fake.calls, Strings{"askManagerToReview"});
  EXPECT_NE(tq::findByText(tree(), "Cannot reach the server."), nullptr);

  // Hours taken over the conflict; the conflict view comes back afresh.
  event("onChooseKeep");
  // After the failure the view is usable again: another choice can be made and resolved. The
  // conflict leaves the screen once the tracker no longer reports it.
  fake.failures.clear();
  event("onResolve");
  EXPECT_EQ(fake.calls.back(), "keepServerSession");
  fake.next.conflict.reset();
  change();
  EXPECT_EQ(controller->shownScreen(), Screen::Working);
}

// A view that goes cancels its flow's work: an answer that comes after it changes nothing and
// draws nothing, also when the same view has come up again meanwhile.
TEST_F(ControllerTest, TheWeekLoadedForAnEarlierVisitOfTheHoursIsDropped) {
  fake.week = {core::Session{
      "s1", "2025-03-03", "2025-03-03T08:00:00.000Z", "2025-03-03T08:30:00.000Z", {}}};
  mount();
  fake.hold();
  event("onHours");
  event("onBack");
  event("onHours");  // the next visit's own load, held too
  const int before = renders();
  // Both loads would bring the same week, so the content could not tell them apart. What shows
  // that the first was dropped is that nothing is drawn and the second visit still says it is
  // loading.
  fake.releaseOldest();  // the first visit's answer
  settle();
  EXPECT_EQ(renders(), before);
  EXPECT_NE(tq::findByText(tree(), "Loading…"), nullptr);
  fake.release();
  settle();
  EXPECT_NE(tq::findByText(tree(), "30m"), nullptr);
  EXPECT_EQ(fake.count("loadWeek"), 2);
}

TEST_F(ControllerTest, ASignInAnsweredAfterItsViewWentLeavesTheNextAttemptAlone) {
  fake.next.auth = AuthStatus::SignedOut;
  mount();
  const auto signInDisabled = [this] {
    return tq::findByRole(tree(), "button", "Sign in")->hasFlag("disabled");
  };
  fake.hold();
  event("onSubmit", {}, {{"email", "ada@example.com"}, {"password", "pw"}});
  // Let in while the sign-in still loads the day, then signed out again.
  fake.next.auth = AuthStatus::SignedIn;
  change();
  fake.next.auth = AuthStatus::SignedOut;
  change();
  EXPECT_FALSE(signInDisabled()) << "the form comes back afresh";

  event("onSubmit", {}, {{"email", "ada@example.com"}, {"password", "pw2"}});
  const int before = renders();
  // If both attempts shared one busy flag, this answer would clear it and the button would be
  // enabled with the second sign-in still out.
  fake.releaseOldest();  // the first attempt's answer
  settle();
  EXPECT_TRUE(signInDisabled()) << "the second attempt is still in flight";
  EXPECT_EQ(renders(), before);
  fake.release();
  settle();
  EXPECT_FALSE(signInDisabled());
}

TEST_F(ControllerTest, AConflictSettledAfterAnotherTookItsPlaceLeavesTheNewOneAlone) {
  fake.day = day(WorkStatus::Working, 600);
  fake.next.conflict = conflict("e1", "2025-03-03T08:10:00.000Z", "2025-03-03T08:00:00.000Z");
  mount();
  fake.hold();
  // Only the first conflict's choice is set to fail; the second is resolved by the other call,
  // which succeeds. A failure text on screen could therefore only come from the conflict that was
  // replaced.
  fake.failures["keepServerSession"] = "Cannot reach the server.";
  event("onResolve");
  fake.next.conflict = conflict("e2", "2025-03-03T09:10:00.000Z", "2025-03-03T08:30:00.000Z");
  change();
  event("onChooseReview");
  event("onResolve");
  const int before = renders();
  fake.releaseOldest();  // e1's failure
  settle();
  EXPECT_EQ(renders(), before);
  EXPECT_EQ(tq::findByText(tree(), "Cannot reach the server."), nullptr);
  EXPECT_TRUE(tq::findByRole(tree(), "button", "Resolve")->hasFlag("disabled"));
  // The second conflict's own answer does free the button, so it is the first answer alone that
  // was ignored.
  fake.release();
  settle();
  EXPECT_EQ(fake.calls, (Strings{"keepServerSession", "askManagerToReview"}));
  EXPECT_FALSE(tq::findByRole(tree(), "button", "Resolve")->hasFlag("disabled"));
}

TEST_F(ControllerTest, ALaunchAnswerAfterTheSettingsWentChangesNothing) {
  fake.day = day(WorkStatus::Working, 600);
  // The host's answer is on, so an answer that slipped through would show as true and not as
  // unknown.
  bridge.autostartOn = true;
  mount();
  boost::asio::steady_timer gate(context, boost::asio::steady_timer::time_point::max());
  bridge.autostartAnswerGate = &gate;
  event("onSettings");
  event("onBack");
  const int before = renders();
  gate.cancel();
  settle();
  EXPECT_EQ(controller->autostartEnabled(), std::nullopt)
      << "still unknown: asked on the next visit";
  EXPECT_EQ(renders(), before);
  bridge.autostartAnswerGate = nullptr;
}

// The controller may go while a view's work is out (the program quits during a load): the
// answer must not reach it.
TEST_F(ControllerTest, WorkOutWhenTheControllerGoesDoesNotReachIt) {
  mount();
  fake.hold();
  event("onHours");
  // The controller goes while its load is still held; the release below then completes a call
  // whose caller no longer exists.
  controller.reset();
  fake.release();
  settle();
  EXPECT_EQ(fake.count("loadWeek"), 1);
}

TEST_F(ControllerTest, RefusedPunchesShowInTheDayUntilSeen) {
  fake.day = day(WorkStatus::Finished, 3600);
  tracker::RefusedPunch refused;
  refused.punch.id = "e1";
  refused.punch.type = core::PunchAction::Start;
  refused.punch.occurredAt = "2025-03-03T08:30:00.000Z";
  refused.code = "CONFIRM_REQUIRED";
  fake.next.refused = {refused};
  mount();
  fake.calls.clear();  // the finished day asked for its earlier sessions
  EXPECT_EQ(controller->shownScreen(), Screen::Finished);
  EXPECT_EQ(windowCalls().back(), "showWindow 380x680");
  EXPECT_NE(tq::findByText(tree(), "This punch was not recorded"), nullptr);

  event("onRecordRefused");
  event("onAcknowledgeRefused");
  EXPECT_EQ(fake.calls, (Strings{"recordRefusedAsSession", "acknowledgeRefused"}));
  fake.next.refused.clear();
  // The notice goes, and the window shrinks to the finished day's size, when the tracker stops
  // listing the refused punch.
  change();
  EXPECT_EQ(tq::findByText(tree(), "This punch was not recorded"), nullptr);
  EXPECT_EQ(windowCalls().back(), "showWindow 340x430");
}

Strings menuIds(const std::vector<TrayItem>& items) {
  Strings ids;
  for (const auto& item : items) ids.push_back(item.id);
  return ids;
}

TEST_F(ControllerTest, SignedOutTheTrayOffersNoPunchAndAPunchChosenStillOpensTheSignIn) {
  fake.next.auth = AuthStatus::SignedOut;
  fake.next.profile.reset();
  // What the last account punched still waits in the outbox: the day projects as working.
  fake.day = day(WorkStatus::Working, 600, 1);
  mount(false);
  ASSERT_EQ(bridge.trays.size(), 1u);
  EXPECT_EQ(menuIds(bridge.trays[0]),
            (Strings{"open", "status", "sep", "dashboard", "sep", "quit"}));
  EXPECT_EQ(bridge.callsOf("setTray"), Strings{"setTray Signed out"});

  // A menu drawn before the sign-out can still be chosen from.
  for (const char* id : {"start", "break", "resume", "end"}) controller->trayAction(id);
  settle();
  // Signed out, the four choices open the window on the sign-in and nothing more: no punch reaches
  // the tracker, and "end" does not bring up its question.
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(controller->viewKey(), ViewKey::Main);
  EXPECT_EQ(controller->shownScreen(), Screen::SignIn);
  EXPECT_EQ(windowCalls().front(), "showWindow 380x400");

  // Signed in, the day's punches come back to the menu.
  fake.next.auth = AuthStatus::SignedIn;
  fake.next.profile = profile();
  change();
  EXPECT_EQ(menuIds(bridge.trays.back()),
            (Strings{"open", "status", "sep", "break", "end", "sep", "dashboard", "sep", "quit"}));
}

TEST_F(ControllerTest, APunchThatCannotBeSavedSaysSoInTheDayUntilAPunchIsSaved) {
  const std::string why = "Could not save on this PC: database or disk is full";
  fake.day = day(WorkStatus::Working, 600);
  mount();
  fake.failures["takeBreak"] = why;
  event("onBreak");
  EXPECT_EQ(controller->shownScreen(), Screen::Working);
  const Element* line = tq::findByText(tree(), why);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(tq::roleOf(*line), "alert");
  EXPECT_EQ(windowCalls().back(), "showWindow 380x680");

  // It stays while the day moves on (the service's own answer), and from the tray too: the
  // window, put away meanwhile, opens to say so.
  fake.day = day(WorkStatus::Working, 700);
  change();
  EXPECT_NE(tq::findByText(tree(), why), nullptr);
  event("onMinimize");
  // The window is closed and the punch fails again, so the controller has to open the window
  // itself; otherwise the failure would go unseen.
  controller->trayAction("break");
  settle();
  EXPECT_TRUE(controller->windowOpen());
  EXPECT_NE(tq::findByText(tree(), why), nullptr);

  fake.failures.clear();
  controller->trayAction("break");
  settle();
  // Three attempts: the page's, which failed, the tray's, which failed too, and this last one,
  // which was saved and so removed the line.
  EXPECT_EQ(fake.count("takeBreak"), 3);
  EXPECT_EQ(tq::findByText(tree(), why), nullptr);
  EXPECT_EQ(windowCalls().back(), "showWindow 340x430");

  // Nor does it follow a sign-out to the next account's day.
  fake.failures["takeBreak"] = why;
  event("onBreak");
  ASSERT_NE(tq::findByText(tree(), why), nullptr);
  // Signing out and in again stands for a change of account. The failure is forgotten although no
  // punch was saved in between.
  fake.next.auth = AuthStatus::SignedOut;
  change();
  fake.next.auth = AuthStatus::SignedIn;
  change();
  EXPECT_EQ(tq::findByText(tree(), why), nullptr);
}

TEST_F(ControllerTest, AFinishedDayOfTwoSessionsSaysSoAndGivesTheDaysWorkingTime) {
  fake.day = day(WorkStatus::Finished, 1800);
  fake.day.session->endedAt = "2025-03-03T08:30:00.000Z";
  core::Session morning{
      "s0", "2025-03-03", "2025-03-03T06:00:00.000Z", "2025-03-03T07:00:00.000Z", {}};
  core::Session yesterday{
      "s-1", "2025-03-02", "2025-03-02T06:00:00.000Z", "2025-03-02T09:00:00.000Z", {}};
  core::Session last = *fake.day.session;
  last.workDate = "2025-03-03";
  // Only sessions with today's work date count. The morning's hour and the last half hour give the
  // 1h 30m of the day; yesterday's three hours are left out.
  fake.week = {yesterday, morning, last};
  mount();
  tickFor(3);
  // The finished day's other sessions are asked for once, not on each of the three ticks.
  EXPECT_EQ(fake.count("loadWeek"), 1);
  EXPECT_NE(tq::findByText(tree(), "Session 2 today: 8:00 AM to 8:30 AM"), nullptr);
  EXPECT_EQ(
      tq::textsOf(tree()),
      (Strings{"zelk", "Finished", "Day done. Nice work.", "Session 2 today: 8:00 AM to 8:30 AM",
               "Breaks", "0m", "This session", "30m", "Today", "1h 30m", "Start another session"}));
  EXPECT_EQ(bridge.trays.back()[1].label, "Finished  00:30:00 \u00b7 01:30:00 today in 2 sessions");

  // A day of one session reads as before.
  fake.week = {yesterday, last};
  // A new session id makes the controller load the week again; with one session left today the
  // view drops the session number and the day's total.
  fake.day.session->id = "s2";
  change();
  EXPECT_EQ(fake.count("loadWeek"), 2);
  EXPECT_NE(tq::findByText(tree(), "Working time"), nullptr);
  EXPECT_EQ(bridge.trays.back()[1].label, "Finished  00:30:00");
}

TEST_F(ControllerTest, ANewPageGetsTheCurrentTreeAndUnmountLetsGo) {
  mount();
  controller->pageConnected();
  settle();
  // The tree has not changed, yet it is sent again, because a new page has nothing to patch.
  EXPECT_EQ(renders(), 2);
  controller->unmount();
  settle();
  // After the unmount nothing may call back into the controller: the tracker has no listener left
  // and no sleep is pending.
  EXPECT_EQ(fake.listenerCount(), 0u);
  EXPECT_EQ(timers.pendingCount(), 0u);
}

}  // namespace
}  // namespace zelk::ui
