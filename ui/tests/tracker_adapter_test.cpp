/*
 * Checks that ending the day through the adapter completes once the end punch is in the tracker's
 * outbox, even while the service's answer is held back, and that one sync still sends the punch
 * afterwards.
 */
#include "ui/tracker_adapter.h"

#include <gtest/gtest.h>

#include "tracker/tests/tracker_fixture.h"

namespace zelk::ui {
namespace {

using AdapterTest = tracker::testing::TrackerTest;

TEST_F(AdapterTest, ConfirmingTheEndCompletesOnceItIsSavedNotWhenTheServiceAnswers) {
  service.status = "working";
  service.session = boost::json::object{{"id", "s1"},
                                        {"workDate", "2024-03-04"},
                                        {"startedAt", "2024-03-04T08:00:00.000Z"},
                                        {"endedAt", nullptr},
                                        {"breaks", boost::json::array{}}};
  tracker::Tracker& tracker = signedIn();
  TrackerAdapter adapter(tracker);
  const std::size_t syncsBefore = service.syncBodies.size();

  // Held before end() runs, so the flush it starts can't finish and the outbox still shows the
  // punch; release() and settle() then let that flush empty it.
  transport->hold();
  run(adapter.end());  // throws if still waiting
  EXPECT_EQ(tracker.view().status, core::WorkStatus::Finished);
  ASSERT_EQ(tracker.state()->outbox.size(), 1u);
  EXPECT_EQ(tracker.state()->outbox[0].type, core::PunchAction::End);

  transport->release();
  settle();
  EXPECT_EQ(service.syncBodies.size(), syncsBefore + 1) << "sent all the same";
  EXPECT_TRUE(tracker.state()->outbox.empty());
}

}  // namespace
}  // namespace zelk::ui
