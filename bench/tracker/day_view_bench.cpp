// How the projected day grows with the outbox: one pending start followed by break and
// resume punches a minute apart, every one of them accepted, so the session carries one
// break for every two entries. The figures should grow linearly.
#include <benchmark/benchmark.h>

#include "client/records.h"
#include "core/instant.h"
#include "tracker/day_view.h"

namespace {

using zelk::core::PunchAction;
using zelk::tracker::OutboxEntry;

constexpr zelk::core::EpochMs dayStart = 1709539200000;  // 2024-03-04T08:00:00.000Z
constexpr zelk::core::EpochMs minute = 60'000;

std::vector<OutboxEntry> pendingPunches(std::int64_t count) {
  std::vector<OutboxEntry> outbox;
  outbox.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    OutboxEntry entry;
    entry.id = "entry-" + std::to_string(i);
    entry.type =
        i == 0 ? PunchAction::Start : (i % 2 == 1 ? PunchAction::Break : PunchAction::Resume);
    entry.occurredAt = zelk::core::formatInstant(dayStart + i * minute);
    outbox.push_back(std::move(entry));
  }
  return outbox;
}

void projectPendingOutbox(benchmark::State& state) {
  const std::vector<OutboxEntry> outbox = pendingPunches(state.range(0));
  const zelk::core::EpochMs now = dayStart + (state.range(0) + 1) * minute;
  for (auto _ : state)
    benchmark::DoNotOptimize(zelk::tracker::projectDayView(nullptr, outbox, now));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(projectPendingOutbox)
    ->Arg(1)
    ->Arg(100)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace
