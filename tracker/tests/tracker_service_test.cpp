// The tracker against the real zelk-service over HTTP on loopback, with the real SQLite
// LocalStore: punches made while the service cannot be reached, answers lost after the
// service committed, large outboxes and a conflict with another device.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "client/api_client.h"
#include "client/system_transport.h"
#include "client/testing/fake_token_store.h"
#include "core/instant.h"
#include "engine/testing/fake_time.h"
#include "engine/uuid.h"
#include "service/testing/service_process.h"
#include "tracker/outbox.h"
#include "tracker/sqlite_local_store.h"
#include "tracker/tests/temp_dir.h"
#include "tracker/tracker.h"

namespace zelk::tracker {
namespace {

namespace asio = boost::asio;
namespace json = boost::json;
using core::PunchAction;
using core::WorkStatus;
using service::testing::ServiceProcess;

constexpr const char* annEmail = "ann@example.com";
constexpr const char* annPassword = "secret-pass";

// The real transport, counting the events of every sync request on its way.
class CountingTransport final : public client::Transport {
 public:
  asio::awaitable<client::HttpResponse> send(client::HttpRequest request) override {
    if (request.url.ends_with("/api/v1/time/sync"))
      syncSizes.push_back(json::parse(request.body).at("events").as_array().size());
    co_return co_await inner_.send(std::move(request));
  }
  std::vector<std::size_t> syncSizes;

 private:
  client::SystemTransport inner_;
};

// A fixed-offset zone in which it is about noon now. The tests punch hours before now and
// expect the service to count those punches as today, which holds in no real zone around its
// midnight; this keeps them true whenever the suite runs.
std::string zoneNearNoon() {
  const auto utcHour = static_cast<int>((engine::systemNowMs() / 3'600'000) % 24);
  const int hoursEast = 12 - utcHour;  // -11 .. 12
  if (hoursEast == 0) return "Etc/GMT";
  // The Etc names count the other way round: Etc/GMT-3 is three hours east of UTC.
  return hoursEast > 0 ? "Etc/GMT-" + std::to_string(hoursEast)
                       : "Etc/GMT+" + std::to_string(-hoursEast);
}

class TrackerServiceTest : public ::testing::Test {
 public:
  TrackerServiceTest() {
    service.addUser(annEmail, annPassword, {.name = "Ann", .timezone = zoneNearNoon()});
  }
  ~TrackerServiceTest() override {
    context.reset();  // waiting coroutine frames go before the tracker
  }

  Tracker& make(std::string deviceId = "5d0c3a0e-1b2f-4c3d-8e4f-000000000001") {
    client::ClientOptions options;
    options.baseUrl = service.baseUrl();
    options.tokens = tokens;
    options.fetch = transport;
    options.onAuthLost = [this] {
      if (tracker) tracker->authLost();
    };
    TrackerDeps deps;
    deps.client = std::make_shared<client::ApiClient>(std::move(options));
    deps.store = std::make_shared<OutboxStore>(*local);
    deps.deviceId = std::move(deviceId);
    deps.deviceTimezone = "Europe/Berlin";
    deps.accountStore = local;
    deps.sleep = timers.sleeper();  // retries only when the test says so
    tracker = std::make_unique<Tracker>(context->get_executor(), std::move(deps));
    return *tracker;
  }

  template <class T>
  T run(asio::awaitable<T> operation) {
    auto future = asio::co_spawn(*context, std::move(operation), asio::use_future);
    // Until the operation is through: a retry sleeps on fake time until the test says.
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      context->restart();
      context->run_one_for(std::chrono::milliseconds(10));
    }
    return future.get();
  }

  void signIn() { run(tracker->signIn(annEmail, annPassword)); }

  // Today at the service, asked directly rather than through the program.
  json::object serviceToday() {
    auto tokens = service.signIn(annEmail, annPassword);
    auto reply = service.request("GET", "/api/v1/time/today", "",
                                 {{"authorization", "Bearer " + tokens.accessToken}});
    return json::parse(reply.body).as_object();
  }

  ServiceProcess service{{.faults = true}};
  testing::TempDir dir;
  std::shared_ptr<SqliteLocalStore> local =
      std::make_shared<SqliteLocalStore>(dir.path() / "local.db");
  std::shared_ptr<client::testing::FakeTokenStore> tokens =
      std::make_shared<client::testing::FakeTokenStore>();
  std::shared_ptr<CountingTransport> transport = std::make_shared<CountingTransport>();
  engine::testing::FakeClock timerClock;
  engine::testing::FakeSleep timers{timerClock};
  std::unique_ptr<Tracker> tracker;
  std::optional<asio::io_context> context{std::in_place};
};

TEST_F(TrackerServiceTest, DayPunchedWhileTheServiceDropsEveryRequestIsDeliveredOnceItIsBack) {
  make();
  signIn();
  ASSERT_EQ(tracker->state()->auth, AuthStatus::SignedIn);

  // Dropped connections; the transport may try a dropped request once more itself.
  service.scriptFault(R"({"path":"/api/v1/time/sync","fault":"drop","count":100})");
  run(tracker->start());
  run(tracker->takeBreak());
  run(tracker->resume());
  EXPECT_FALSE(tracker->state()->online);
  ASSERT_EQ(tracker->state()->outbox.size(), 3u);
  EXPECT_EQ(tracker->state()->outbox[0].attempts, 3);  // its own flush and the two after it
  EXPECT_EQ(tracker->view().status, WorkStatus::Working);
  EXPECT_EQ(tracker->view().pendingCount, 3);

  // A restart in between: the punches come back from the file.
  tracker.reset();
  make();
  ASSERT_EQ(tracker->state()->outbox.size(), 3u);
  service.clearFaults();
  run(tracker->boot());

  EXPECT_TRUE(tracker->state()->online);
  EXPECT_TRUE(tracker->state()->outbox.empty());
  json::object today = serviceToday();
  EXPECT_EQ(today.at("status"), "working");
  EXPECT_EQ(today.at("session").at("breaks").as_array().size(), 1u);
  EXPECT_EQ(tracker->view().status, WorkStatus::Working);
  EXPECT_EQ(tracker->view().session->id, today.at("session").at("id").as_string());
}

TEST_F(TrackerServiceTest, AnswerLostAfterTheServiceCommittedIsSettledWithoutADuplicate) {
  make();
  signIn();
  // Committed, then the connection closes (again, should the transport send it once more).
  service.scriptFault(R"({"path":"/api/v1/time/sync","fault":"lose_answer","count":100})");
  run(tracker->start());
  ASSERT_EQ(tracker->state()->outbox.size(), 1u);  // the service has it, we do not know
  EXPECT_FALSE(tracker->state()->online);
  EXPECT_EQ(serviceToday().at("status"), "working");

  service.clearFaults();
  tracker->notifyOnline();
  run(tracker->flush());
  EXPECT_TRUE(tracker->state()->outbox.empty());
  EXPECT_TRUE(tracker->state()->online);
  EXPECT_EQ(tracker->view().status, WorkStatus::Working);
  EXPECT_EQ(serviceToday().at("session").at("breaks").as_array().size(), 0u);

  // The break then goes through normally: one session, one break, nothing doubled.
  run(tracker->takeBreak());
  json::object today = serviceToday();
  EXPECT_EQ(today.at("status"), "on_break");
  EXPECT_EQ(today.at("session").at("breaks").as_array().size(), 1u);
}

TEST_F(TrackerServiceTest, TwelveHundredPendingPunchesGoOutInThreeBatches) {
  // Start, then 599 breaks and resumes a second apart, then end: 1 200 punches.
  std::vector<OutboxEntry> stored;
  const core::EpochMs first = engine::systemNowMs() - 2 * 3600 * 1000;
  auto punch = [&](PunchAction type) {
    OutboxEntry entry;
    entry.id = engine::randomUuid();
    entry.type = type;
    entry.occurredAt =
        core::formatInstant(first + static_cast<core::EpochMs>(stored.size()) * 1000);
    stored.push_back(std::move(entry));
  };
  punch(PunchAction::Start);
  for (int i = 0; i < 599; ++i) {
    punch(PunchAction::Break);
    punch(PunchAction::Resume);
  }
  punch(PunchAction::End);
  ASSERT_EQ(stored.size(), 1200u);
  OutboxStore(*local).save(stored);

  make();
  EXPECT_EQ(tracker->view().status, WorkStatus::Finished);
  signIn();

  EXPECT_EQ(transport->syncSizes, (std::vector<std::size_t>{500, 500, 200}));
  EXPECT_TRUE(tracker->state()->outbox.empty());
  json::object today = serviceToday();
  EXPECT_EQ(today.at("status"), "finished");
  EXPECT_EQ(today.at("session").at("breaks").as_array().size(), 599u);
  EXPECT_EQ(OutboxStore(*local).load().size(), 0u);
}

TEST_F(TrackerServiceTest, OpenSessionOfAnotherDeviceBecomesAConflictAndACorrection) {
  make();
  signIn();
  // Another PC of Ann's started the day ten minutes ago and is still working; this PC has
  // not heard of it and then loses the service.
  auto other = service.signIn(annEmail, annPassword);
  const std::string otherStart = core::formatInstant(engine::systemNowMs() - 10 * 60 * 1000);
  json::object otherSync{
      {"deviceId", "5d0c3a0e-1b2f-4c3d-8e4f-0000000000ff"},
      {"deviceNow", core::formatInstant(engine::systemNowMs())},
      {"events", json::array{json::object{{"clientEventId", engine::randomUuid()},
                                          {"type", "start"},
                                          {"occurredAt", otherStart}}}}};
  ASSERT_EQ(service
                .request("POST", "/api/v1/time/sync", json::serialize(otherSync),
                         {{"authorization", "Bearer " + other.accessToken}})
                .status,
            200);
  service.scriptFault(R"({"path":"/api/v1/time/sync","fault":"drop","count":100})");
  run(tracker->start());  // offline: this PC still believes the day has not started
  EXPECT_FALSE(tracker->state()->online);

  service.clearFaults();
  tracker->notifyOnline();
  run(tracker->flush());

  auto state = tracker->state();
  ASSERT_TRUE(state->conflict);
  EXPECT_EQ(state->conflict->event.status, OutboxStatus::Conflict);
  EXPECT_TRUE(state->conflict->event.code);
  EXPECT_EQ(state->conflict->serverStartedAt, otherStart);
  const std::string sessionId = *state->conflict->serverSessionId;
  EXPECT_EQ(tracker->view().session->id, sessionId);

  run(tracker->askManagerToReview());
  EXPECT_FALSE(tracker->state()->conflict);
  EXPECT_TRUE(tracker->state()->outbox.empty());

  // The correction waits at the service for a manager.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(service.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT session_id, proposed, reason, status FROM corrections",
                               -1, &query, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
  auto column = [&](int i) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, i)));
  };
  EXPECT_EQ(column(0), sessionId);
  EXPECT_EQ(json::parse(column(1)).at("startedAt").as_string(), state->conflict->event.occurredAt);
  EXPECT_EQ(column(2), Tracker::correctionReason);
  EXPECT_EQ(column(3), "pending");
  EXPECT_EQ(sqlite3_step(query), SQLITE_DONE);
  sqlite3_finalize(query);
  sqlite3_close(db);
}

// An answer about time away: a break at the stretch's start and a resume at its end, whose
// sync answer is lost after the service committed it, and a restart before the retry.
TEST_F(TrackerServiceTest, AwayAnswerThroughALostAnswerAndARestartIsOneBreakAtItsInstants) {
  // Whole seconds: the instants are compared as the service writes them back.
  const core::EpochMs now = engine::systemNowMs() / 1000 * 1000;
  OutboxEntry start;
  start.id = engine::randomUuid();
  start.type = PunchAction::Start;
  start.occurredAt = core::formatInstant(now - 3 * 3600 * 1000);
  OutboxStore(*local).save({start});
  make();
  signIn();
  ASSERT_EQ(serviceToday().at("status"), "working");

  const core::EpochMs from = now - 60 * 60 * 1000, to = now - 25 * 60 * 1000;
  service.scriptFault(R"({"path":"/api/v1/time/sync","fault":"lose_answer","count":100})");
  run(tracker->punchPast({{PunchAction::Break, from}, {PunchAction::Resume, to}}, "answer-1"));
  ASSERT_EQ(tracker->state()->outbox.size(), 2u);  // the service has them, we do not know
  const std::vector<OutboxEntry> sent = tracker->state()->outbox;

  tracker.reset();
  make();
  EXPECT_EQ(tracker->state()->outbox, sent);  // the same punches, the same ids
  service.clearFaults();
  run(tracker->boot());

  EXPECT_TRUE(tracker->state()->outbox.empty());
  json::object today = serviceToday();
  EXPECT_EQ(today.at("status"), "working");
  const json::array& breaks = today.at("session").at("breaks").as_array();
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_EQ(core::parseInstant(breaks[0].at("startedAt").as_string()), from);
  EXPECT_EQ(core::parseInstant(breaks[0].at("endedAt").as_string()), to);
  EXPECT_EQ(tracker->view().session->breaks.size(), 1u);
}

// A break another device recorded during the stretch lies after the answer's break start.
// The service moves the answer's break up to that break's end; the PC does the same as soon
// as it knows that break, so both show the same day, with no break counted twice.
TEST_F(TrackerServiceTest, AwayBreakBeforeALaterPunchLandsWhereTheServicePutsIt) {
  const core::EpochMs now = engine::systemNowMs() / 1000 * 1000;
  OutboxEntry start;
  start.id = engine::randomUuid();
  start.type = PunchAction::Start;
  start.occurredAt = core::formatInstant(now - 3 * 3600 * 1000);
  OutboxStore(*local).save({start});
  make();
  signIn();

  auto other = service.signIn(annEmail, annPassword);
  auto event = [](const char* type, core::EpochMs at) {
    return json::object{{"clientEventId", engine::randomUuid()},
                        {"type", type},
                        {"occurredAt", core::formatInstant(at)}};
  };
  json::object phone{{"deviceNow", core::formatInstant(now)},
                     {"events", json::array{event("break", now - 50 * 60 * 1000),
                                            event("resume", now - 45 * 60 * 1000)}}};
  ASSERT_EQ(service
                .request("POST", "/api/v1/time/sync", json::serialize(phone),
                         {{"authorization", "Bearer " + other.accessToken}})
                .status,
            200);

  // This PC has not heard of that break: its answer starts before it.
  const core::EpochMs from = now - 60 * 60 * 1000, to = now - 25 * 60 * 1000;
  run(tracker->punchPast({{PunchAction::Break, from}, {PunchAction::Resume, to}}, "answer-1"));
  const json::object today = serviceToday();
  const json::array& breaks = today.at("session").at("breaks").as_array();
  ASSERT_EQ(breaks.size(), 2u);
  EXPECT_EQ(core::parseInstant(breaks[1].at("startedAt").as_string()), now - 45 * 60 * 1000);
  EXPECT_EQ(core::parseInstant(breaks[1].at("endedAt").as_string()), to);
  const DayView day = tracker->view();
  ASSERT_EQ(day.session->breaks.size(), 2u);
  EXPECT_EQ(day.totals->breakSeconds, (5 + 20) * 60);  // the phone's, then the rest of ours

  // Once the PC knows the day, its own rule gives the same instants before anything is sent.
  ASSERT_TRUE(tracker->recordPast(
      {{PunchAction::Break, now - 30 * 60 * 1000}, {PunchAction::Resume, now - 20 * 60 * 1000}},
      "answer-2"));
  EXPECT_EQ(core::parseInstant(tracker->state()->outbox[0].occurredAt), to);
}

}  // namespace
}  // namespace zelk::tracker
