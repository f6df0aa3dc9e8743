// The tracker's two hot paths: view(), which the interface calls at least once a second, and
// one punch's round trip (saved, sent, answered, saved again) against the local tracking
// service over loopback HTTP with the real SQLite store.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/api_client.h"
#include "client/testing/fake_token_store.h"
#include "client/testing/fake_transport.h"
#include "core/instant.h"
#include "engine/clock.h"
#include "engine/testing/fake_time.h"
#include "service/testing/service_process.h"
#include "tracker/memory_local_store.h"
#include "tracker/outbox.h"
#include "tracker/sqlite_local_store.h"
#include "tracker/tracker.h"

namespace {
using namespace zelk;
namespace asio = boost::asio;

template <class T>
T run(asio::io_context& context, asio::awaitable<T> operation) {
  auto future = asio::co_spawn(context, std::move(operation), asio::use_future);
  // Until the operation is through: a retry sleeps on fake time for good.
  while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    context.restart();
    context.run_one_for(std::chrono::milliseconds(10));
  }
  return future.get();
}

// A tracker on an event loop of its own, over a service address (or a fake transport) and a
// store, on fake sleep so that no retry fires during a run; deps may be adjusted first.
struct BenchTracker {
  asio::io_context context;
  engine::testing::FakeClock clock;
  engine::testing::FakeSleep timers{clock};
  std::unique_ptr<tracker::Tracker> tracker;

  BenchTracker(std::string baseUrl, tracker::LocalStore& local,
               std::shared_ptr<client::Transport> fetch = nullptr,
               const std::function<void(tracker::TrackerDeps&)>& adjust = {}) {
    client::ClientOptions options;
    options.baseUrl = std::move(baseUrl);
    options.tokens = std::make_shared<client::testing::FakeTokenStore>();
    options.fetch = std::move(fetch);
    tracker::TrackerDeps deps;
    deps.client = std::make_shared<client::ApiClient>(std::move(options));
    deps.store = std::make_shared<tracker::OutboxStore>(local);
    deps.deviceTimezone = "UTC";
    deps.sleep = timers.sleeper();
    if (adjust) adjust(deps);
    tracker = std::make_unique<tracker::Tracker>(context.get_executor(), std::move(deps));
  }
  template <class T>
  T run(asio::awaitable<T> operation) {
    return ::run(context, std::move(operation));
  }
};

constexpr const char* profileJson = R"({
  "name": "Ann", "email": "ann@example.com", "timezone": "UTC",
  "settings": {"workdayStart": "09:00", "workdayEnd": "17:00", "workDays": [1, 2, 3, 4, 5],
               "dailyTargetMin": 480, "weeklyTargetMin": 2400}})";
constexpr const char* dayJson = R"({
  "status": "working", "serverNow": "2024-03-04T12:00:00.000Z",
  "session": {"id": "s-1", "workDate": "2024-03-04", "startedAt": "2024-03-04T08:00:00.000Z",
              "endedAt": null, "breaks": [{"startedAt": "2024-03-04T10:00:00.000Z",
                                           "endedAt": "2024-03-04T10:15:00.000Z"}]}})";

// view() over a working day from the service with N pending punches (breaks and resumes).
void trackerView(benchmark::State& state) {
  tracker::MemoryLocalStore local;
  // The punches wait in the outbox from an earlier run; no sync gets through, so they stay.
  std::vector<tracker::OutboxEntry> outbox;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    tracker::OutboxEntry entry;
    entry.id = "e-" + std::to_string(i);
    entry.type = i % 2 == 0 ? core::PunchAction::Break : core::PunchAction::Resume;
    entry.occurredAt = core::formatInstant(*core::parseInstant("2024-03-04T11:00:00Z") + i * 1000);
    outbox.push_back(std::move(entry));
  }
  tracker::OutboxStore(local).save(outbox);
  auto service = std::make_shared<client::testing::FakeTransport>(
      [](const client::HttpRequest& request) -> client::HttpResponse {
        using client::testing::FakeTransport;
        if (request.url.ends_with("/api/v1/auth/login"))
          return FakeTransport::answer(200, R"({"accessToken":"a-1","refreshToken":"r-1"})");
        if (request.url.ends_with("/api/v1/me")) return FakeTransport::answer(200, profileJson);
        if (request.url.ends_with("/api/v1/time/today")) return FakeTransport::answer(200, dayJson);
        throw client::TransportError("connection refused");
      });
  BenchTracker bench("http://127.0.0.1:9", local, service, [](tracker::TrackerDeps& deps) {
    deps.now = [] { return *core::parseInstant("2024-03-04T12:00:00Z"); };
  });
  tracker::Tracker& tracker = *bench.tracker;
  bench.run(tracker.signIn("ann@example.com", "secret-pass"));
  if (!tracker.state()->snapshot || tracker.view().pendingCount != state.range(0)) {
    state.SkipWithError("the day or the pending punches are missing");
    return;
  }

  for (auto _ : state) {
    tracker::DayView day = tracker.view();
    benchmark::DoNotOptimize(day);
  }
}
BENCHMARK(trackerView)->Arg(0)->Arg(4)->Arg(100)->Unit(benchmark::kMicrosecond);

// One punch from the call to the answer applied: the outbox saved (durably), one sync request
// to zelk-service, the answer's outbox saved again and its snapshot applied.
void punchRoundTrip(benchmark::State& state) {
  service::testing::ServiceProcess service;
  service.addUser("bench@example.test", "secret-pass");
  char pattern[] = "/tmp/zelk-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  {
    auto local = std::make_shared<tracker::SqliteLocalStore>(dir + "/local.db");
    BenchTracker bench(service.baseUrl(), *local, nullptr, [&](tracker::TrackerDeps& deps) {
      deps.deviceId = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
      deps.accountStore = local;
    });
    tracker::Tracker& tracker = *bench.tracker;
    bench.run(tracker.signIn("bench@example.test", "secret-pass"));
    bench.run(tracker.start());

    // Breaks and resumes in turn; the session's breaks grow by one every two punches, as
    // they would over a (very busy) day.
    bool onBreak = false;
    for (auto _ : state) {
      bench.run(onBreak ? tracker.resume() : tracker.takeBreak());
      onBreak = !onBreak;
      if (!tracker.state()->outbox.empty() || !tracker.state()->online) {
        state.SkipWithError("the punch was not delivered");
        break;
      }
    }
    state.SetItemsProcessed(state.iterations());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(punchRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(400);

// A flush with nothing pending: one request for today's snapshot, applied.
void emptyFlush(benchmark::State& state) {
  service::testing::ServiceProcess service;
  service.addUser("bench@example.test", "secret-pass");
  tracker::MemoryLocalStore local;
  BenchTracker bench(service.baseUrl(), local);
  bench.run(bench.tracker->signIn("bench@example.test", "secret-pass"));
  for (auto _ : state) bench.run(bench.tracker->flush());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(emptyFlush)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
