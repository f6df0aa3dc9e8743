// The day after a restart while the service is away, and answers that outlive the session
// that asked for them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tracker/snapshot_record.h"
#include "tracker/tests/tracker_fixture.h"

namespace zelk::tracker::testing {
namespace {

namespace asio = boost::asio;
using core::PunchAction;
using core::WorkStatus;

// The tests read, overwrite and count the kept day directly in the store under this key. It has to
// stay equal to the key the tracker writes: with another value, a check such as "no record after
// sign-out" would pass without proving anything.
constexpr const char* snapshotKey = "zelk.snapshot.v1";

// Holds back the answers to some paths until release(); the rest pass straight through.
class SelectiveHold final : public client::Transport {
 public:
  explicit SelectiveHold(std::shared_ptr<client::Transport> inner) : inner_(std::move(inner)) {}
  // The wait comes before the inner transport is called, so a held request is answered from the
  // service's fields as they stand at release, not as they stood when it was sent.
  asio::awaitable<client::HttpResponse> send(client::HttpRequest request) override {
    const std::string path = request.url.substr(0, request.url.find('?'));
    bool hold = false;
    // Matched as a suffix because the URL still carries its scheme and host. The query is cut off
    // first: "/api/v1/time/today?x=1" still matches "/api/v1/time/today".
    for (const auto& held : heldPaths) hold = hold || path.ends_with(held);
    if (hold) {
      // A timer set to the far end of time does not expire by itself; the cancel in release()
      // wakes the coroutine. It is shared because the coroutine still needs it after release() has
      // emptied waiting_.
      auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                        asio::steady_timer::time_point::max());
      waiting_.push_back(timer);
      boost::system::error_code ignored;
      // Cancelling completes the wait with an error, which would otherwise be thrown out of
      // send(). Redirected into a variable, it lets the request go on.
      co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    co_return co_await inner_->send(std::move(request));
  }
  void release() {
    // Emptied so that requests sent from now on pass through. The cancels below only queue the
    // wake-ups, so a test has to call settle() before the held answers arrive.
    heldPaths.clear();
    for (auto& timer : waiting_) timer->cancel();
    waiting_.clear();
  }
  std::vector<std::string> heldPaths;

 private:
  std::shared_ptr<client::Transport> inner_;
  std::vector<std::shared_ptr<asio::steady_timer>> waiting_;
};

class RestartTest : public TrackerTest {
 public:
  // The program stops and starts again over the same store: a new outbox store, a new
  // tracker, the tokens still there.
  Tracker& restart() {
    // make() builds the new tracker before it replaces the old one, so without this reset two
    // trackers would stand over the same store for a moment. The store's contents, the tokens and
    // the clock carry over.
    tracker.reset();
    outboxStore = std::make_shared<OutboxStore>(*local);
    make();
    return *tracker;
  }

  json::object workingSince8(json::array breaks = {}) {
    return sessionJson("s-1", "2024-03-04T08:00:00.000Z", std::nullopt, std::move(breaks));
  }
};

TEST_F(RestartTest, EndedDayStaysEndedAfterARestartWhileTheServiceIsAway) {
  // Both rounds must end alike although the day is rebuilt differently. If the end was delivered,
  // the kept snapshot already says finished; if it is pending, the kept snapshot still says
  // working and the end in the outbox is applied over it.
  for (const bool delivered : {false, true}) {
    SCOPED_TRACE(delivered ? "the end was delivered" : "the end was still pending");
    local->values.clear();
    service.offline = false;
    service.status = "working";
    service.session = workingSince8();
    tracker.reset();
    signedIn();
    // Set only after signedIn(), whose boot needs the service in order to learn of the open
    // session.
    service.offline = !delivered;
    if (delivered) {
      service.status = "finished";
      service.session = sessionJson("s-1", "2024-03-04T08:00:00.000Z", "2024-03-04T09:00:00.000Z");
    }
    run(tracker->end());

    service.offline = true;
    restart();
    run(tracker->boot());
    EXPECT_FALSE(state().online);
    EXPECT_EQ(tracker->view().status, WorkStatus::Finished);
    ASSERT_TRUE(tracker->view().session);
    EXPECT_EQ(tracker->view().session->startedAt, "2024-03-04T08:00:00.000Z");
    // So the day offers "Start another session", never a plain start the service refuses.
    run(tracker->start());
    // An unconfirmed start() adds no punch to a finished day: the count stays 0 after a delivered
    // end, and stays 1, the end itself, after a pending one.
    EXPECT_EQ(tracker->view().pendingCount, delivered ? 0 : 1);
  }
}

TEST_F(RestartTest, StopBetweenKeepingTheDayAndDroppingItsPunchesReplaysNothingTwice) {
  // The answer to [break, resume] was kept with its day, then the program stopped before the
  // outbox lost the two punches.
  const json::array closedBreak{json::object{{"startedAt", "2024-03-04T08:30:00.000Z"},
                                             {"endedAt", "2024-03-04T08:40:00.000Z"}}};
  json::object snapshot{{"status", "working"},
                        {"session", workingSince8(closedBreak)},
                        {"serverNow", "2024-03-04T08:45:00.000Z"}};
  auto punch = [](std::string id, PunchAction type, std::string at) {
    OutboxEntry entry;
    entry.id = std::move(id);
    entry.type = type;
    entry.occurredAt = std::move(at);
    return entry;
  };
  const OutboxEntry pause = punch("b-1", PunchAction::Break, "2024-03-04T08:30:00.000Z");
  const OutboxEntry back = punch("r-1", PunchAction::Resume, "2024-03-04T08:40:00.000Z");
  const OutboxEntry later = punch("b-2", PunchAction::Break, "2024-03-04T08:50:00.000Z");
  // "b-1" and "r-1" stand both here and in the snapshot's settled list below. "b-2" stands only
  // here, so it is the one punch that has to remain.
  local->values["zelk.outbox.v1"] = serializeOutbox({pause, back, later});
  local->values["zelk.outboxOwner.v1"] = "ann@example.com";
  local->values[snapshotKey] =
      serializeStoredSnapshot({.account = "ann@example.com",
                               .timezone = "Europe/Berlin",
                               .offsetMs = 0,
                               .settled = {"b-1", "r-1"},
                               .snapshot = client::DaySnapshot::fromJson(snapshot)});
  // There is no boot here: constructing the tracker must be enough to match the settled ids
  // against the outbox, drop those punches from the state and write the shorter outbox back.
  make();
  EXPECT_THAT(state().outbox, ::testing::ElementsAre(later));
  EXPECT_EQ(parseOutbox(local->values.at("zelk.outbox.v1")).entries.size(), 1u);
  const DayView day = tracker->view();
  EXPECT_EQ(day.status, WorkStatus::OnBreak);
  ASSERT_TRUE(day.session);
  // The snapshot brings one closed break and "b-2" opens another, which makes two and leaves the
  // day on break.
  EXPECT_EQ(day.session->breaks.size(), 2u);
}

TEST_F(RestartTest, KeptDayIsShownOnlyToItsOwnAccount) {
  service.status = "working";
  service.session = workingSince8();
  signedIn();
  ASSERT_EQ(local->values.count(snapshotKey), 1u);
  // A copy of a record the tracker wrote itself, so each case starts from the real format.
  const std::string kept = local->values.at(snapshotKey);

  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"the same account", [] {}, true},
      {"another account owns the outbox now",
       [&] { local->values["zelk.outboxOwner.v1"] = "bob@example.com"; }, false},
      {"nobody owns the outbox", [&] { local->values.erase("zelk.outboxOwner.v1"); }, false},
      {"unreadable text", [&] { local->values[snapshotKey] = "{\"account\":"; }, false},
      {"a record of another shape",
       [&] {
         // Valid JSON with the right account, but without a timezone, settled ids or the
         // snapshot's members. It must count as no record at all instead of making the restart
         // fail.
         local->values[snapshotKey] = R"({"account":"ann@example.com","offsetMs":0,"snapshot":{}})";
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both values are put back before arrange() changes one, so no case inherits the damage of the
    // case before. No boot follows the restart, so what is shown comes from the store alone.
    local->values[snapshotKey] = kept;
    local->values["zelk.outboxOwner.v1"] = "ann@example.com";
    c.arrange();
    restart();
    EXPECT_EQ(state().snapshot.has_value(), c.shown);
    EXPECT_EQ(tracker->view().status, c.shown ? WorkStatus::Working : WorkStatus::NotStarted);
  }

  local->values[snapshotKey] = kept;
  local->values["zelk.outboxOwner.v1"] = "ann@example.com";
  restart();
  run(tracker->signOut());
  EXPECT_EQ(local->values.count(snapshotKey), 0u);
}

TEST_F(RestartTest, FinishedDayOfAnEarlierDateIsANewDay) {
  clock.set(at("2024-03-05T07:00:00Z"));  // 08:00 in Berlin, the day after
  json::object snapshot{{"status", "finished"},
                        {"session", sessionJson("s-1", "2024-03-04T08:00:00.000Z",
                                                "2024-03-04T16:00:00.000Z", {}, "2024-03-04")},
                        {"serverNow", "2024-03-04T16:00:01.000Z"}};
  local->values["zelk.outboxOwner.v1"] = "ann@example.com";
  local->values[snapshotKey] =
      serializeStoredSnapshot({.account = "ann@example.com",
                               .timezone = "Europe/Berlin",
                               .offsetMs = 0,
                               .settled = {},
                               .snapshot = client::DaySnapshot::fromJson(snapshot)});
  tokens->record = client::TokenPair::make("access-token-1", "refresh-token-1");
  // With the service away, the kept record and the clock decide. Its workDate is 2024-03-04 while
  // Berlin already has 2024-03-05, so the finished session must not block a plain start.
  service.offline = true;
  make();
  run(tracker->boot());
  EXPECT_EQ(tracker->view().status, WorkStatus::NotStarted);
  run(tracker->start());  // a plain start, as on any new day
  EXPECT_EQ(tracker->view().status, WorkStatus::Working);
}

TEST_F(RestartTest, KeptDayReadsBackWhenTheAnswerHeldANumberBeyondADoublesRange) {
  // A member the program never reads; Boost.JSON reads the number as infinity.
  auto snapshot = client::DaySnapshot::parse(
      R"({"status":"working","session":{"id":"s-1","workDate":"2024-03-04",)"
      R"("startedAt":"2024-03-04T08:00:00.000Z","endedAt":null,"breaks":[],"overtime":1e400},)"
      R"("serverNow":"2024-03-04T09:00:00.000Z"})");
  local->values["zelk.outboxOwner.v1"] = "ann@example.com";
  // The largest double is about 1.8e308, so 1e400 is held as infinity, written out here as text
  // and parsed again by the tracker. If that text could not be read back, the whole day would be
  // lost and the view would say not started.
  local->values[snapshotKey] = serializeStoredSnapshot({.account = "ann@example.com",
                                                        .timezone = "Europe/Berlin",
                                                        .offsetMs = 0,
                                                        .settled = {},
                                                        .snapshot = snapshot});
  tokens->record = client::TokenPair::make("access-token-1", "refresh-token-1");
  service.offline = true;
  make();
  run(tracker->boot());
  EXPECT_EQ(tracker->view().status, WorkStatus::Working);
}

TEST_F(RestartTest, SignOutWhileTheBootWaitsKeepsTheOldProfileOut) {
  auto held = std::make_shared<SelectiveHold>(transport);
  held->heldPaths = {"/api/v1/me", "/api/v1/time/today"};
  tokens->record = client::TokenPair::make("access-token-1", "refresh-token-1");
  // This first make() is needed for what it puts into deps: store, clock, ids and sleep. The
  // client is then swapped and the tracker built again, because it gets its client from deps on
  // construction.
  make();
  // The client goes through the hold.
  client::ClientOptions options;
  options.baseUrl = "http://127.0.0.1:4000";
  options.tokens = tokens;
  options.fetch = held;
  deps.client = std::make_shared<client::ApiClient>(std::move(options));
  tracker = std::make_unique<Tracker>(context->get_executor(), deps);

  // The boot is now suspended on a held path. The logout path is not held, so the sign-out can run
  // to its end in between.
  auto booting = spawn(tracker->boot());
  run(tracker->signOut());
  held->release();
  // This must come before get(): nothing else runs the context, so get() on an unfinished
  // operation would block for good. get() also rethrows what the boot threw.
  settle();
  booting.get();
  EXPECT_EQ(state().auth, AuthStatus::SignedOut);
  EXPECT_FALSE(state().profile);
  EXPECT_FALSE(state().snapshot);
  EXPECT_EQ(local->values.count(snapshotKey), 0u);
  EXPECT_TRUE(requestsTo("/api/v1/time/sync").empty());
}

TEST_F(RestartTest, SyncAnswerAfterSignOutSettlesThePunchesButShowsNoDay) {
  signedIn();
  auto held = std::make_shared<SelectiveHold>(transport);
  client::ClientOptions options;
  options.baseUrl = "http://127.0.0.1:4000";
  options.tokens = tokens;
  options.fetch = held;
  deps.client = std::make_shared<client::ApiClient>(std::move(options));
  tracker.reset();
  tracker = std::make_unique<Tracker>(context->get_executor(), deps);
  run(tracker->boot());
  // Changed only after the boot, so the tracker first sees a day not started, and the working
  // session can reach it only in a later answer.
  service.status = "working";
  service.session = workingSince8();

  held->heldPaths = {"/api/v1/time/sync"};
  // The hold is set after the boot as well. The start is in the outbox by now, and its sync
  // request waits while the sign-out runs.
  auto punching = spawn(tracker->start());
  run(tracker->signOut());
  held->release();
  settle();
  punching.get();
  // The two halves of the late answer are treated differently. The result for the punch still
  // clears the outbox, or a delivered start would stay pending; the day that came with it is
  // neither shown nor kept.
  EXPECT_TRUE(state().outbox.empty());  // the service has the start
  EXPECT_FALSE(state().snapshot);
  EXPECT_EQ(local->values.count(snapshotKey), 0u);
}

// The day as a restarted PC showed it with no snapshot kept: punched over "not started"
// while the service had already ended the day.
class RefusedTest : public RestartTest {
 public:
  void SetUp() override {
    auto punch = [](std::string id, PunchAction type, std::string at) {
      OutboxEntry entry;
      entry.id = std::move(id);
      entry.type = type;
      entry.occurredAt = std::move(at);
      return entry;
    };
    // The boot in signedIn() sends these stored punches, and the service answers each with
    // "ignored" and a code, which moves them from the outbox to the refused list. The owner set
    // below must be the account that signs in.
    local->values["zelk.outbox.v1"] =
        serializeOutbox({punch("a1", PunchAction::Start, "2024-03-04T08:30:00.000Z"),
                         punch("a2", PunchAction::Break, "2024-03-04T08:40:00.000Z"),
                         punch("a3", PunchAction::Resume, "2024-03-04T08:50:00.000Z")});
    local->values["zelk.outboxOwner.v1"] = "ann@example.com";
    service.status = "finished";
    service.session = sessionJson("s-1", "2024-03-04T07:00:00.000Z", "2024-03-04T08:00:00.000Z");
    service.refusedTypes = {
        {"start", "CONFIRM_REQUIRED"}, {"break", "NOT_WORKING"}, {"resume", "NOT_ON_BREAK"}};
    signedIn();
    // Cleared so that punches a test sends again are answered "applied".
    service.refusedTypes.clear();
  }
  std::vector<std::string> refusedIds() const {
    std::vector<std::string> ids;
    for (const auto& refused : state().refused) ids.push_back(refused.punch.id);
    return ids;
  }
};

TEST_F(RefusedTest, RefusedPunchesStayUntilSeenAcrossARestart) {
  EXPECT_TRUE(state().outbox.empty());
  EXPECT_THAT(refusedIds(), ::testing::ElementsAre("a1", "a2", "a3"));
  EXPECT_EQ(state().refused[0].code, "CONFIRM_REQUIRED");
  EXPECT_EQ(state().refused[2].code, "NOT_ON_BREAK");

  restart();
  EXPECT_THAT(refusedIds(), ::testing::ElementsAre("a1", "a2", "a3"));
  // A failed write must throw and leave the three punches in the state, so that they do not vanish
  // from view while the store still has them.
  local->failWrites = true;
  EXPECT_THROW(tracker->acknowledgeRefused(), LocalStoreError);
  EXPECT_EQ(state().refused.size(), 3u);
  local->failWrites = false;
  tracker->acknowledgeRefused();
  EXPECT_TRUE(state().refused.empty());
  restart();
  EXPECT_TRUE(state().refused.empty());
}

TEST_F(RefusedTest, AnotherAccountDoesNotSeeThem) {
  run(tracker->signOut());
  // The profile endpoint answers from this field, so it has to change along with the sign-in for
  // the tracker to see another account. Signing out hides the refused punches without deleting
  // them: all three return for the first account.
  service.profile["email"] = "bob@example.com";
  run(tracker->signIn("bob@example.com", "pw"));
  EXPECT_TRUE(state().refused.empty());
  run(tracker->signOut());
  service.profile["email"] = "ann@example.com";
  run(tracker->signIn("ann@example.com", "pw"));
  EXPECT_EQ(state().refused.size(), 3u);
}

TEST_F(RefusedTest, StartRefusedOnlyBecauseTheDayWasFinishedCanBeRecordedAsAnotherSession) {
  ASSERT_EQ(tracker->view().status, WorkStatus::Finished);
  EXPECT_TRUE(tracker->canRecordRefusedAsSession());
  service.status = "working";  // what the service holds once it has them
  run(tracker->recordRefusedAsSession());

  ASSERT_FALSE(service.syncBodies.empty());
  // The sync from SetUp() is recorded too, so the retry is the last body. It carries ids derived
  // from the refused ones, while types and times stay as punched, and the start is now confirmed
  // as a new session.
  const auto& events = service.syncBodies.back().at("events").as_array();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].at("clientEventId").as_string(), idForRetryOf("a1"));
  EXPECT_EQ(events[0].at("type").as_string(), "start");
  EXPECT_EQ(events[0].at("occurredAt").as_string(), "2024-03-04T08:30:00.000Z");
  EXPECT_EQ(events[0].at("confirmNewSession"), true);
  EXPECT_EQ(events[2].at("occurredAt").as_string(), "2024-03-04T08:50:00.000Z");
  EXPECT_TRUE(state().refused.empty());
  EXPECT_TRUE(state().outbox.empty());
  EXPECT_FALSE(tracker->canRecordRefusedAsSession());
  EXPECT_NE(idForRetryOf("a1"), idForRetryOf("a2"));
  // The text form of a UUID has 36 characters: 32 hex digits and 4 hyphens.
  EXPECT_EQ(idForRetryOf("a1").size(), 36u);
}

}  // namespace
}  // namespace zelk::tracker::testing
