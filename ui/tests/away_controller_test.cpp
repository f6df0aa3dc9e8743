// The root controller with a host that reports the user going and coming back.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "core/instant.h"
#include "engine/testing/fake_time.h"
#include "tracker/last_sign.h"
#include "tracker/memory_local_store.h"
#include "ui/root_controller.h"
#include "ui/testing/fake_tracker.h"
#include "ui/testing/recording_bridge.h"
#include "ui/tests/tree_query.h"

namespace zelk::ui {
namespace {

using core::AwayKind;
using core::WorkStatus;
using tracker::AuthStatus;
namespace tq = zelk::ui::testing;

// The parse result is dereferenced without a check, so the literals passed here have to be
// well-formed instants.
core::EpochMs at(const char* instant) {
  return *core::parseInstant(instant);
}

// Everything the controller is handed lives in this fixture and has to outlive it. Tests arrange
// the clock, the store and `fake.next` first, then call mount(), which builds the controller from
// them.
struct AwayControllerTest : ::testing::Test {
  boost::asio::io_context context;
  engine::testing::FakeClock clock{at("2025-03-03T12:41:00Z")};  // a Monday
  engine::testing::FakeSleep timers{clock, [this] { settle(); }};
  tracker::MemoryLocalStore store;
  testing::FakeTracker fake;
  testing::RecordingBridge bridge;
  std::unique_ptr<RootController> controller;
  // Read once in mount(), so a test has to change it before mounting.
  bool awaySignals = true;

  // `day` is what the fake's view() returns as it stands: a recorded punch doesn't alter it, so
  // the session from 08:00 stays running after an answer. `next` reaches the controller only
  // through publish().
  AwayControllerTest() {
    fake.next.auth = AuthStatus::SignedIn;
    fake.next.profile = client::Profile{};
    // With UTC as the user's zone, the clock times in the expected texts equal those in the
    // instants: 12:05Z reads "12:05 PM".
    fake.next.profile->timezone = "UTC";
    fake.day.status = WorkStatus::Working;
    fake.day.session =
        core::Session{"s1", std::nullopt, "2025-03-03T08:00:00.000Z", std::nullopt, {}};
    fake.day.totals = core::SessionTotals{};
  }
  // Drops the controller while the tracker, bridge, store and timers it was given still exist.
  ~AwayControllerTest() override { controller.reset(); }

  // With `open` false the controller starts with its window hidden, where a question becomes a
  // notification.
  void mount(bool open = true) {
    // Copies `next` into the state, so later edits to `next` stay unseen until the fake publishes
    // again.
    fake.publish();
    ControllerDeps deps{fake,
                        bridge,
                        store,
                        timers.sleeper(),
                        clock.clock(),
                        [](std::string) {},
                        "http://localhost:3000",
                        context.get_executor()};
    deps.awaySignals = awaySignals;
    controller = std::make_unique<RootController>(std::move(deps), open);
    controller->mount();
    settle();
  }
  void settle() {
    // An io_context that runs out of work stops, and a stopped one runs nothing, hence a restart
    // before each poll. poll() runs only what is ready and never waits, so a pending timer can't
    // hang a test.
    context.restart();
    while (context.poll() > 0) context.restart();
  }
  // A locked stretch of 35 minutes. The instants travel in the signals themselves; the fake clock
  // isn't moved and stands at 12:41 unless the test set it.
  void lunch() {
    controller->userAway({AwayKind::Lock, at("2025-03-03T12:05:00Z")});
    controller->userBack({AwayKind::Lock, at("2025-03-03T12:40:00Z")});
    settle();
  }
  // Takes the path of a click in the page: handler name plus the control's value as text. Settling
  // afterwards lets the tree and the recorded calls be checked right away.
  void event(std::string handler, std::optional<std::string> value = std::nullopt) {
    PageEvent e;
    e.handler = std::move(handler);
    e.text = std::move(value);
    controller->pageEvent(e);
    settle();
  }
  const Element& tree() const { return *controller->sentTree(); }
  // The prompt's id, as the answer buttons carry it.
  std::string promptId() const {
    // Gives an empty string when that button isn't on screen, so the question has to be showing
    // before an answer is sent.
    const Element* keep = tq::findByRole(tree(), "button", "Keep as work");
    return keep ? *keep->attrText("value") : std::string();
  }
  std::vector<std::string> notifications() const {
    std::vector<std::string> out;
    for (const auto& call : bridge.calls)
      if (call.rfind("notify", 0) == 0) out.push_back(call);
    return out;
  }
};

TEST_F(AwayControllerTest, AReturnAsksAndRecordAsABreakPunchesAtTheStretchsInstants) {
  mount();
  lunch();
  EXPECT_EQ(controller->shownScreen(), Screen::Away);
  EXPECT_NE(tq::findByText(tree(), "You were away 12:05 PM \u2013 12:40 PM"), nullptr);
  EXPECT_EQ(tq::findByRole(tree(), "button", "End work at 12:05 PM"), nullptr);
  EXPECT_TRUE(notifications().empty());  // the window is open: it shows the question

  // The id is generated, so the checks below pin the call's prefix and its punches and leave the
  // id between them open.
  event("onAwayBreak", promptId());
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].rfind("punchPast ", 0), 0u);
  EXPECT_NE(fake.calls[0].find(" break@" + std::to_string(at("2025-03-03T12:05:00Z")) + " resume@" +
                               std::to_string(at("2025-03-03T12:40:00Z"))),
            std::string::npos);
  // The fake's day never gained the break, so the question is gone because it was answered, not
  // because the day now covers the stretch.
  EXPECT_EQ(controller->shownScreen(), Screen::Working);
}

TEST_F(AwayControllerTest, AnEveningAwayOffersTheEndAndAHiddenWindowGetsANotification) {
  mount(false);
  clock.set(at("2025-03-03T17:40:00Z"));
  controller->userAway({AwayKind::Idle, at("2025-03-03T16:45:00Z")});
  // Idleness is ended by the first input, not by a matching userBack().
  controller->userActive(at("2025-03-03T17:40:00Z"));
  settle();
  EXPECT_EQ(notifications(),
            (std::vector<std::string>{"notify You were away 4:45 PM \u2013 5:40 PM / Click the "
                                      "Zelk icon in the tray to record it as a break or keep "
                                      "it as work."}));
  controller->trayAction("open");
  settle();
  ASSERT_EQ(controller->shownScreen(), Screen::Away);
  event("onAwayEnd", promptId());
  ASSERT_EQ(fake.calls.size(), 1u);
  // Work ends when the user left, 16:45, not at the return at 17:40.
  EXPECT_NE(fake.calls[0].find(" end@" + std::to_string(at("2025-03-03T16:45:00Z"))),
            std::string::npos);
}

TEST_F(AwayControllerTest, ASessionLeftRunningIsAskedAtStartWithTheLastSignOfTheLastRun) {
  clock.set(at("2025-03-04T08:30:00Z"));
  // Stands for what the previous run left behind, so it has to be in the store before mount().
  tracker::LastSignRecord(store).save({at("2025-03-03T17:45:00Z"), "lock"});
  fake.next.snapshot = client::DaySnapshot::parse(
      R"({"status":"working","session":null,"serverNow":"2025-03-04T08:30:00.000Z"})");
  mount();
  EXPECT_EQ(controller->shownScreen(), Screen::Away);
  EXPECT_NE(tq::findByText(tree(), "You were last here at 5:45 PM yesterday."), nullptr);
  EXPECT_NE(tq::findByText(tree(), "End that session at 5:45 PM?"), nullptr);
  const Element* endThen = tq::findByRole(tree(), "button", "End it then");
  ASSERT_NE(endThen, nullptr);
  // The session is closed at yesterday's 17:45, although the clock says 08:30 the next morning.
  event("onForgottenEnd", *endThen->attrText("value"));
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_NE(fake.calls[0].find(" end@" + std::to_string(at("2025-03-03T17:45:00Z"))),
            std::string::npos);
}

TEST_F(AwayControllerTest, TheLastRunsSignIsReadOnceAtStartEvenWithTheQuestionsOff) {
  clock.set(at("2025-03-04T08:30:00Z"));
  tracker::LastSignRecord(store).save({at("2025-03-03T17:45:00Z"), "lock"});
  // Seeds the stored settings under the key and in the form that the controller writes itself, so
  // this run starts with the questions off.
  store.values["zelk.away.v1"] = R"({"ask":false,"thresholdMin":15})";
  fake.next.snapshot = client::DaySnapshot::parse(
      R"({"status":"working","session":null,"serverNow":"2025-03-04T08:30:00.000Z"})");
  mount();
  EXPECT_EQ(controller->shownScreen(), Screen::Working);
  // Switched on at noon, after a morning of work: yesterday's sign asks nothing now.
  clock.set(at("2025-03-04T12:00:00Z"));
  // If the old sign were only read once the switch goes on, these steps would bring up a question
  // about 17:45 yesterday in the middle of a working day.
  event("onSettings");
  event("onAskAway", "true");
  event("onBack");
  EXPECT_EQ(controller->shownScreen(), Screen::Working);
}

TEST_F(AwayControllerTest, TheSettingsSwitchAndThresholdDecideWhatIsAsked) {
  mount();
  event("onSettings");
  ASSERT_EQ(controller->shownScreen(), Screen::Settings);
  const Element* ask = tq::findByRole(tree(), "switch", "Ask about time away from this PC");
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(*ask->attrText("aria-checked"), "true");

  // The page sends the threshold as text; the controller keeps it as a number of minutes.
  event("onAwayThreshold", "30");
  EXPECT_EQ(controller->awaySettings().thresholdMin, 30);
  event("onBack");
  lunch();  // 35 minutes: still asked
  EXPECT_EQ(controller->shownScreen(), Screen::Away);
  event("onAwayKeep", promptId());
  EXPECT_TRUE(fake.calls.empty());  // keeping it as work records nothing

  event("onSettings");
  event("onAskAway", "false");
  EXPECT_FALSE(controller->awaySettings().ask);
  event("onBack");
  // The same 35 minutes that were asked about above now pass in silence, so the switch alone makes
  // the difference.
  lunch();
  EXPECT_EQ(controller->shownScreen(), Screen::Working);
  // Kept for the next start.
  EXPECT_EQ(store.values.at("zelk.away.v1"), R"({"ask":false,"thresholdMin":30})");
}

TEST_F(AwayControllerTest, AFaceWithoutSignalsSaysSoAndAsksNothing) {
  awaySignals = false;
  mount();
  // The signals are delivered all the same, which shows that the controller itself disregards them
  // when awaySignals is off.
  lunch();
  EXPECT_EQ(controller->shownScreen(), Screen::Working);
  event("onSettings");
  EXPECT_NE(
      tq::findByText(tree(), "A browser cannot tell when you are away, so Zelk asks nothing here."),
      nullptr);
  EXPECT_EQ(tq::findByRole(tree(), "switch", "Ask about time away from this PC"), nullptr);
}

TEST_F(AwayControllerTest, AResumeIsATimeJumpThatAsksForTheDayAtOnce) {
  mount();
  controller->userAway({AwayKind::Sleep, at("2025-03-03T12:35:00Z")});
  controller->userBack({AwayKind::Sleep, at("2025-03-03T12:40:00Z")});
  settle();
  // Coming back from sleep already counts as a time jump. The counts are running totals, so the
  // direct timeJumped() below brings the second.
  EXPECT_EQ(fake.count("notifyOnline"), 1);
  controller->timeJumped();
  settle();
  EXPECT_EQ(fake.count("notifyOnline"), 2);
}

}  // namespace
}  // namespace zelk::ui
