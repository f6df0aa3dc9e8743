// How the timeline of one session grows with its number of breaks. Breaks arrive in a
// shuffled order so the sort does real work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "core/session.h"

namespace {

using namespace zelk::core;

constexpr EpochMs sessionStart = 1709539200000;  // 2024-03-04T08:00:00Z

Session sessionWithBreaks(int count) {
  Session session{"bench", std::nullopt, formatInstant(sessionStart), std::nullopt, {}};
  session.breaks.reserve(count);
  for (int i = 0; i < count; ++i) {
    // Break i fills a 2000 ms slot: it begins 500 ms in and lasts 1000 ms, so i = 0 covers 500 to
    // 1500 and i = 1 covers 2500 to 3500. Breaks never touch or overlap.
    EpochMs from = sessionStart + i * 2000LL + 500;
    session.breaks.push_back({formatInstant(from), formatInstant(from + 1000)});
  }
  // The fixed seed starts anew on each call, so both benchmarks below get the same order for the
  // same count.
  std::shuffle(session.breaks.begin(), session.breaks.end(), std::mt19937(42));
  // Ends 1500 ms after the last break: with 10 breaks that one closes at 19500 and the session at
  // 21000.
  session.endedAt = formatInstant(sessionStart + count * 2000LL + 1000);
  return session;
}

void sessionSegmentsByBreaks(benchmark::State& state) {
  const Session session = sessionWithBreaks(static_cast<int>(state.range(0)));
  // 59 seconds past the session's end, so no timestamp in it lies after asOf.
  const Instant asOf(sessionStart + state.range(0) * 2000 + 60'000);
  for (auto _ : state) benchmark::DoNotOptimize(sessionSegments(session, asOf));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(sessionSegmentsByBreaks)->RangeMultiplier(10)->Range(10, 10'000)->Complexity();

void sessionTotalsByBreaks(benchmark::State& state) {
  const Session session = sessionWithBreaks(static_cast<int>(state.range(0)));
  const Instant asOf(sessionStart + state.range(0) * 2000 + 60'000);
  for (auto _ : state) benchmark::DoNotOptimize(sessionTotals(session, asOf));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(sessionTotalsByBreaks)->RangeMultiplier(10)->Range(10, 10'000)->Complexity();

}  // namespace
