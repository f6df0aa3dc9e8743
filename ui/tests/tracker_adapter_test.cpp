/*
 * Runs TrackerAdapter, alone and under a RootController, over a real Tracker whose service,
 * transport and local store the fixture can make fail or wait. A tray choice goes from the
 * controller through the adapter to the tracker, which saves the punch in the outbox before it is
 * sent. The tests stop that path at different points and check the outbox, the requests sent and
 * the window. The tracker has to be signed in before it is mounted.
 */
#include "ui/tracker_adapter.h"

#include <gtest/gtest.h>

#include "tracker/tests/tracker_fixture.h"
#include "ui/root_controller.h"
#include "ui/testing/recording_bridge.h"
#include "ui/tests/tree_query.h"

namespace zelk::ui {
namespace {

using AdapterTest = tracker::testing::TrackerTest;

TEST_F(AdapterTest, ConfirmingTheEndCompletesOnceItIsSavedNotWhenTheServiceAnswers) {
  // The service's day is set before signedIn(), so that signing in already finds a running session
  // to end.
  service.status = "working";
  service.session = boost::json::object{{"id", "s1"},
                                        {"workDate", "2024-03-04"},
                                        {"startedAt", "2024-03-04T08:00:00.000Z"},
                                        {"endedAt", nullptr},
                                        {"breaks", boost::json::array{}}};
  tracker::Tracker& tracker = signedIn();
  TrackerAdapter adapter(tracker);
  // Counted after the sign-in, whose own syncs must not be mistaken for the one that carries the
  // end.
  const std::size_t syncsBefore = service.syncBodies.size();

  // With requests held back, end() can complete only if it waits for the save alone.
  transport->hold();
  run(adapter.end());  // throws if still waiting
  EXPECT_EQ(tracker.view().status, core::WorkStatus::Finished);
  // Still queued: the punch is saved but not yet accepted by the service.
  ASSERT_EQ(tracker.state()->outbox.size(), 1u);
  EXPECT_EQ(tracker.state()->outbox[0].type, core::PunchAction::End);

  transport->release();
  settle();
  EXPECT_EQ(service.syncBodies.size(), syncsBefore + 1) << "sent all the same";
  EXPECT_TRUE(tracker.state()->outbox.empty());
}

// The whole road of a punch from the tray, through the controller and the real tracker to a
// store that cannot save: nothing is kept, and the window says so until a punch is saved.
struct ControllerOverTrackerTest : tracker::testing::TrackerTest {
  testing::RecordingBridge bridge;
  std::unique_ptr<TrackerAdapter> adapter;
  std::unique_ptr<RootController> controller;

  void mount(tracker::Tracker& tracker) {
    adapter = std::make_unique<TrackerAdapter>(tracker);
    controller = std::make_unique<RootController>(
        ControllerDeps{*adapter, bridge, *local, timers.sleeper(), clock.clock(),
                       [](std::string) {}, "http://localhost:3000", context->get_executor()},
        false);
    controller->mount();
    settle();
  }
  // Settles after the choice, so that the save, any sync and the render are done before the test
  // looks.
  void click(const std::string& id) {
    controller->trayAction(id);
    settle();
  }
  // Needs a tree to have been sent already, since the pointer is not checked.
  const Element& tree() const { return *controller->sentTree(); }
  // The controller goes before the adapter, the bridge and the base fixture's store and timers,
  // all of which it was given.
  ~ControllerOverTrackerTest() override { controller.reset(); }
};

TEST_F(ControllerOverTrackerTest, ATrayPunchTheStoreCannotSaveIsSaidInTheWindowUntilOneIsSaved) {
  mount(signedIn());
  // Switched on only after signing in and mounting, whose own writes must succeed.
  local->failWrites = true;
  click("start");
  EXPECT_FALSE(local->values.contains("zelk.outbox.v1"));
  EXPECT_TRUE(service.syncBodies.empty());
  EXPECT_TRUE(controller->windowOpen());
  EXPECT_EQ(controller->shownScreen(), Screen::NotStarted);
  EXPECT_NE(testing::findByText(tree(), "Could not save on this PC: writes are switched off"),
            nullptr);

  local->failWrites = false;
  // Online, the flush would empty the outbox and leave no entry to count below.
  service.offline = true;  // kept on this PC, waiting to go out
  click("start");
  EXPECT_EQ(controller->shownScreen(), Screen::Working);
  EXPECT_EQ(tracker::parseOutbox(local->values.at("zelk.outbox.v1")).entries.size(), 1u);
  EXPECT_EQ(testing::findByText(tree(), "Could not save on this PC: writes are switched off"),
            nullptr);
}

TEST_F(ControllerOverTrackerTest, SignedOutATrayPunchOpensTheSignInAndKeepsNothing) {
  tracker::Tracker& tracker = signedIn();
  mount(tracker);
  service.offline = true;
  click("start");  // waits in the outbox, the service out of reach
  run(tracker.signOut());
  settle();
  // Taken after the sign-out, which keeps the waiting start; the three choices must leave this
  // text unchanged to the byte.
  const std::string outbox = local->values.at("zelk.outbox.v1");
  for (const char* id : {"break", "end", "start"}) click(id);
  EXPECT_EQ(local->values.at("zelk.outbox.v1"), outbox);
  EXPECT_EQ(tracker.state()->outbox.size(), 1u);
  EXPECT_EQ(controller->shownScreen(), Screen::SignIn);
  // Entry 1 is the status line, after "open".
  EXPECT_EQ(bridge.trays.back()[1].label, "Signed out");
}

}  // namespace
}  // namespace zelk::ui
