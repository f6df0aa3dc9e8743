// A process killed while it punches loses at most the punch whose save had not returned.
//
// A child process punches into a real SQLite store as fast as it can while the service is
// unreachable, telling the parent before each punch and after each punch has returned. The
// parent kills it at a different moment each round, around a save, then reopens the file.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "client/api_client.h"
#include "client/testing/fake_token_store.h"
#include "client/testing/fake_transport.h"
#include "engine/testing/fake_time.h"
#include "tracker/outbox.h"
#include "tracker/sqlite_local_store.h"
#include "tracker/tests/child_process.h"
#include "tracker/tests/punch.h"
#include "tracker/tests/temp_dir.h"
#include "tracker/tracker.h"

namespace zelk::tracker {
namespace {

namespace asio = boost::asio;
using core::PunchAction;

struct Report {
  int punch;
  int saved;  // 0: about to punch, 1: the punch has returned
};

PunchAction punchNumber(int n) {
  if (n == 1) return PunchAction::Start;
  return n % 2 == 0 ? PunchAction::Break : PunchAction::Resume;
}

[[noreturn]] void punchUntilKilled(const std::filesystem::path& file) {
  asio::io_context context;
  auto local = std::make_shared<SqliteLocalStore>(file);
  engine::testing::FakeClock clock;
  engine::testing::FakeSleep timers(clock);
  engine::testing::SequenceUuid uuids;
  client::ClientOptions options;
  options.baseUrl = "http://127.0.0.1:9";
  options.tokens = std::make_shared<client::testing::FakeTokenStore>(
      client::TokenPair::make("access-token-1", "refresh-token-1"));
  options.fetch = std::make_shared<client::testing::FakeTransport>(
      [](const client::HttpRequest&) -> client::HttpResponse {
        throw client::TransportError("connection refused");
      });
  TrackerDeps deps;
  deps.client = std::make_shared<client::ApiClient>(std::move(options));
  deps.store = std::make_shared<OutboxStore>(*local);
  deps.now = clock.clock();
  deps.uuid = [&] { return uuids(); };
  deps.deviceTimezone = "UTC";
  deps.sleep = timers.sleeper();
  Tracker tracker(context.get_executor(), std::move(deps));
  // Signed in with the stored tokens, the service out of reach: punches are kept, not sent.
  auto booted = asio::co_spawn(context, tracker.boot(), asio::use_future);
  while (booted.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    context.restart();
    context.run_one_for(std::chrono::milliseconds(10));
  }
  booted.get();
  for (int n = 1;; ++n) {
    Report before{n, 0};
    if (!testing::reportToParent(&before, sizeof before)) std::_Exit(2);
    auto done = asio::co_spawn(context, testing::punch(tracker, punchNumber(n)), asio::use_future);
    // Until the punch is through: the retry that follows sleeps on fake time for good.
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      context.restart();
      context.run_one_for(std::chrono::milliseconds(10));
    }
    done.get();
    clock.advance(1000);
    Report after{n, 1};
    if (!testing::reportToParent(&after, sizeof after)) std::_Exit(2);
  }
}

TEST(PunchCrash, KilledProcessLosesAtMostThePunchBeingSaved) {
  if (auto file = testing::childArgument()) punchUntilKilled(*file);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing::TempDir dir;
    const auto file = dir.path() / "local.db";
    testing::ChildProcess child(file.string());

    // Wait until a few punches are in, then kill a little after the next one began: from
    // nothing up to about a millisecond and a half, which lands before, inside and after
    // its save.
    const int target = 3 + round % 5;
    Report report{};
    int lastSaved = 0;
    while (child.read(&report, sizeof report)) {
      if (report.saved) lastSaved = report.punch;
      if (!report.saved && report.punch == target) break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(round * 60));
    EXPECT_TRUE(child.kill());
    while (child.read(&report, sizeof report))
      if (report.saved) lastSaved = report.punch;

    SqliteLocalStore reopened(file);
    auto text = reopened.load(OutboxStore::defaultKey);
    ParsedOutbox outbox = parseOutbox(text.value_or("[]"));
    EXPECT_TRUE(outbox.complete);
    const int kept = static_cast<int>(outbox.entries.size());
    EXPECT_GE(kept, lastSaved);
    EXPECT_LE(kept, lastSaved + 1);
    engine::testing::SequenceUuid uuids;
    for (int i = 0; i < kept; ++i) {
      EXPECT_EQ(outbox.entries[i].id, uuids());
      EXPECT_EQ(outbox.entries[i].type, punchNumber(i + 1));
      EXPECT_EQ(outbox.entries[i].status, OutboxStatus::Pending);
    }
  }
}

}  // namespace
}  // namespace zelk::tracker
