// Calls per second of ApiClient::sync over loopback HTTP against the local tracking service,
// with 1 and 500 punches per call. "CPU" is the client process's own CPU per call (the engine
// thread and the transfer thread together); the service runs in its own process.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "client/api_client.h"
#include "client/testing/fake_token_store.h"
#include "client/testing/run_coroutine.h"
#include "core/instant.h"
#include "service/testing/service_process.h"

namespace {
using namespace zelk;

std::string isoNow() {
  using namespace std::chrono;
  return core::formatInstant(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string eventId(std::uint64_t n) {
  std::string tail = std::to_string(n);
  return "00000000-0000-4000-8000-" + std::string(12 - tail.size(), '0') + tail;
}

void syncCalls(benchmark::State& state) {
  service::testing::ServiceProcess service;
  service.addUser("bench@example.test", "secret-pass");
  auto tokens = std::make_shared<client::testing::FakeTokenStore>();
  client::ApiClient api(client::ClientOptions{service.baseUrl(), tokens, {}, nullptr, 15000, {}});
  boost::asio::io_context context;
  client::testing::runCoroutine(context, api.login("bench@example.test", "secret-pass"));
  const std::string deviceId = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";

  // Fresh punches on every call, so the service checks and records each one rather than
  // recognising it. After the first start they are "resume" punches on a working day, which the
  // service settles as ignored: the day, and so the snapshot in every answer, stays the size of
  // a real one (breaks would pile up a session of thousands of intervals).
  std::uint64_t next = 0;
  auto batch = [&](std::size_t size) {
    std::vector<client::SyncEvent> events;
    for (std::size_t i = 0; i < size; ++i, ++next) {
      auto type = next == 0 ? core::PunchAction::Start : core::PunchAction::Resume;
      events.push_back({eventId(next + 1), type, isoNow(), false});
    }
    return events;
  };
  client::testing::runCoroutine(context, api.sync(batch(1), isoNow(), deviceId));

  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto events = batch(size);
    std::string deviceNow = isoNow();
    state.ResumeTiming();
    auto answer =
        client::testing::runCoroutine(context, api.sync(std::move(events), deviceNow, deviceId));
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["events"] = static_cast<double>(size);
}

BENCHMARK(syncCalls)->Arg(1)->Arg(500)->UseRealTime()->MeasureProcessCPUTime()->Unit(
    benchmark::kMicrosecond);

}  // namespace
