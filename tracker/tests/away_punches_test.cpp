// Answers about time away recorded as punches at past instants, over the scripted service.

#include <gtest/gtest.h>

#include "tracker/last_sign.h"
#include "tracker/tests/tracker_fixture.h"

namespace zelk::tracker::testing {
namespace {

using core::PastPunch;
using core::PunchAction;
using core::WorkStatus;

// Defaulted equality lets whole vectors be compared, so the tests check the order and number of
// events along with their fields.
struct SentEvent {
  std::string id;
  std::string type;
  std::string occurredAt;
  bool operator==(const SentEvent&) const = default;
};

std::vector<SentEvent> eventsOf(const json::object& syncBody) {
  std::vector<SentEvent> events;
  for (const auto& event : syncBody.at("events").as_array())
    events.push_back({std::string(event.at("clientEventId").as_string()),
                      std::string(event.at("type").as_string()),
                      std::string(event.at("occurredAt").as_string())});
  return events;
}

class AwayPunchesTest : public TrackerTest {
 public:
  // Working since 09:00; it is 12:41 now.
  void workingSinceNine(json::array breaks = {}) {
    // Clock and service are set before signedIn(), so whatever it fetches already describes this
    // day.
    clock.set(at("2024-03-04T12:41:00Z"));
    service.offline = false;
    service.status = "working";
    service.session = sessionJson("s-1", "2024-03-04T09:00:00.000Z", std::nullopt, breaks);
    signedIn();
  }
  std::vector<PastPunch> lunch() const {
    // A break of 35 minutes that ends one minute before the fixture's 12:41, so neither instant
    // has to be moved unless a test changes the day or the clock.
    return {{PunchAction::Break, at("2024-03-04T12:05:00Z")},
            {PunchAction::Resume, at("2024-03-04T12:40:00Z")}};
  }
};

TEST_F(AwayPunchesTest, ABreakAnswerIsSavedWholeShownAtOnceAndSentWithItsOwnInstants) {
  workingSinceNine();
  // Offline only after signing in: the day is known, but the punches cannot be settled before the
  // outbox is inspected.
  service.offline = true;
  run(tracker->punchPast(lunch(), "answer-1"));

  // Kept on disk as two pending punches, whatever the service does.
  const std::vector<OutboxEntry> kept = OutboxStore(*local).load();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].occurredAt, "2024-03-04T12:05:00.000Z");
  EXPECT_EQ(kept[1].occurredAt, "2024-03-04T12:40:00.000Z");
  const DayView day = tracker->view();
  EXPECT_EQ(day.status, WorkStatus::Working);
  ASSERT_EQ(day.session->breaks.size(), 1u);
  EXPECT_EQ(day.session->breaks[0].endedAt, "2024-03-04T12:40:00.000Z");
  // 12:05 to 12:40 is 35 minutes, or 2100 seconds; counting from the moment of the answer would
  // give no such break.
  EXPECT_EQ(day.totals->breakSeconds, 35 * 60);

  service.offline = false;
  tracker->notifyOnline();
  settle();
  ASSERT_FALSE(service.syncBodies.empty());
  // The ids come from the entries read off the disk, so this shows that the kept punches
  // themselves were sent, in order and with their past instants rather than 12:41.
  EXPECT_EQ(eventsOf(service.syncBodies.back()),
            (std::vector<SentEvent>{{kept[0].id, "break", "2024-03-04T12:05:00.000Z"},
                                    {kept[1].id, "resume", "2024-03-04T12:40:00.000Z"}}));
  EXPECT_TRUE(state().outbox.empty());
}

// Each instant is held between the latest punch and now. With now at 12:41, a resume at 13:00
// becomes 12:41; after a break that ended at 12:10, lunch starts at 12:10 instead of 12:05. If
// that break ended at 12:40, both lunch punches fall on 12:40, and the empty break is not
// recorded.
TEST_F(AwayPunchesTest, InstantsStayBetweenTheDaysLatestPunchAndNow) {
  struct Row {
    const char* name;
    json::array serviceBreaks;
    std::vector<PastPunch> punches;
    std::vector<std::string> recorded;  // occurredAt of each; empty: nothing recorded
  } rows[] = {
      {"as answered", {}, lunch(), {"2024-03-04T12:05:00.000Z", "2024-03-04T12:40:00.000Z"}},
      {"never after now",
       {},
       {{PunchAction::Break, at("2024-03-04T12:05:00Z")},
        {PunchAction::Resume, at("2024-03-04T13:00:00Z")}},
       {"2024-03-04T12:05:00.000Z", "2024-03-04T12:41:00.000Z"}},
      {"never before the session's start",
       {},
       {{PunchAction::End, at("2024-03-04T08:00:00Z")}},
       {"2024-03-04T09:00:00.000Z"}},
      {"never before the previous punch",
       {json::object{{"startedAt", "2024-03-04T12:00:00.000Z"},
                     {"endedAt", "2024-03-04T12:10:00.000Z"}}},
       lunch(),
       {"2024-03-04T12:10:00.000Z", "2024-03-04T12:40:00.000Z"}},
      {"a break the previous punch leaves empty records nothing",
       {json::object{{"startedAt", "2024-03-04T12:00:00.000Z"},
                     {"endedAt", "2024-03-04T12:40:00.000Z"}}},
       lunch(),
       {}},
      {"a punch the status does not allow records nothing",
       {},
       {{PunchAction::Resume, at("2024-03-04T12:40:00Z")}},
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The old tracker goes first, then what it stored. Every row reuses "answer-1", so punches
    // left from the row before could pass for this row's own.
    tracker.reset();
    local->values.clear();
    workingSinceNine(row.serviceBreaks);
    service.offline = true;  // the punches stay in sight
    const bool recorded = tracker->recordPast(row.punches, "answer-1");
    // An empty list in the table also stands for a false return value.
    EXPECT_EQ(recorded, !row.recorded.empty());
    std::vector<std::string> instants;
    for (const auto& entry : state().outbox) instants.push_back(entry.occurredAt);
    EXPECT_EQ(instants, row.recorded);
  }
}

TEST_F(AwayPunchesTest, APunchStillWaitingIsThePreviousPunchAsTheServiceWillSeeIt) {
  workingSinceNine();
  service.offline = true;
  clock.set(at("2024-03-04T12:20:00Z"));
  run(tracker->takeBreak());
  clock.set(at("2024-03-04T12:25:00Z"));
  run(tracker->resume());
  // Now must be past 12:40 again. With the clock still at 12:25, the resume would be pulled back
  // to 12:25 and lunch would be empty.
  clock.set(at("2024-03-04T12:41:00Z"));
  ASSERT_TRUE(tracker->recordPast(lunch(), "answer-1"));
  ASSERT_EQ(state().outbox.size(), 4u);
  // The service moves a punch before its latest instant up to it; so does the PC.
  EXPECT_EQ(state().outbox[2].occurredAt, "2024-03-04T12:25:00.000Z");
  // Only the break moves, from 12:05 up to the waiting resume at 12:25; the resume at 12:40
  // already lies after it. Entries 0 and 1 are the punches made by hand.
  EXPECT_EQ(state().outbox[3].occurredAt, "2024-03-04T12:40:00.000Z");
}

TEST_F(AwayPunchesTest, TheSameAnswerTwiceSendsEachPunchOnce) {
  workingSinceNine();
  service.offline = true;
  ASSERT_TRUE(tracker->recordPast(lunch(), "answer-1"));
  const std::vector<OutboxEntry> first = state().outbox;
  EXPECT_FALSE(tracker->recordPast(lunch(), "answer-1"));  // the break is there already
  // Compares complete entries, so the second call may neither add a punch nor alter one.
  EXPECT_EQ(state().outbox, first);
  // Its ids are the answer's, not new ones: after a restart the same answer has the same ids.
  EXPECT_EQ(first[0].id, idForRetryOf("answer-1/0"));
  EXPECT_EQ(first[1].id, idForRetryOf("answer-1/1"));
}

TEST_F(AwayPunchesTest, AnAnswerWhoseSaveFailsRecordsNothing) {
  workingSinceNine();
  // Switched on after signing in, so that the setup can still write and only the answer's save
  // fails.
  local->failWrites = true;
  EXPECT_THROW(run(tracker->punchPast(lunch(), "answer-1")), LocalStoreError);
  EXPECT_TRUE(state().outbox.empty());
  // The shown day must not run ahead of the disk: after a failed save, neither the outbox nor the
  // view holds the break.
  EXPECT_EQ(tracker->view().session->breaks.size(), 0u);
}

TEST(LastSignRecord, KeepsTheInstantAndKindAndReadsDamagedTextAsNone) {
  MemoryLocalStore store;
  LastSignRecord record(store);
  EXPECT_EQ(record.load(), std::nullopt);
  record.save({at("2024-03-04T17:45:00Z"), "lock"});
  // Compares the exact text, which fixes the field names, their order and the milliseconds of the
  // stored form.
  EXPECT_EQ(store.values.at(std::string(LastSignRecord::key)),
            R"({"at":"2024-03-04T17:45:00.000Z","kind":"lock"})");
  EXPECT_EQ(record.load(), (LastSign{at("2024-03-04T17:45:00Z"), "lock"}));
  // In turn: no JSON at all, JSON that is not an object, an instant of the wrong type, and an
  // instant that is no time, with the kind missing too.
  for (const char* damaged : {"", "[]", "{\"at\":5,\"kind\":\"lock\"}", "{\"at\":\"later\"}"}) {
    store.values[std::string(LastSignRecord::key)] = damaged;
    EXPECT_EQ(record.load(), std::nullopt) << damaged;
  }
  store.failWrites = true;
  EXPECT_THROW(record.save({at("2024-03-04T17:46:00Z"), "input"}), LocalStoreError);
}

}  // namespace
}  // namespace zelk::tracker::testing
