// What one clock tick costs the interface: render the view, compare it with the tree sent
// last, and write the page's message of what changed (ui/render_stream.h).
#include <benchmark/benchmark.h>

#include "core/instant.h"
#include "core/session.h"
#include "ui/element_json.h"
#include "ui/hours_view.h"
#include "ui/render_stream.h"
#include "ui/working_view.h"

namespace {

using namespace zelk;

// The result is dereferenced unchecked, so iso must be a text that parseInstant accepts.
core::EpochMs at(const char* iso) {
  return *core::parseInstant(iso);
}

// Builds the session and its totals afresh for the given time, so this work counts towards each
// tick. At 12:00 the session is three hours old, 15 minutes of them a break.
ui::WorkingView working(core::EpochMs now) {
  core::Session session;
  session.id = "s1";
  session.startedAt = "2025-03-03T09:00:00.000Z";
  session.breaks = {{"2025-03-03T10:00:00.000Z", "2025-03-03T10:15:00.000Z"}};
  tracker::DayView view;
  view.status = core::WorkStatus::Working;
  view.totals = core::sessionTotals(session, core::Instant(now));
  view.session = session;
  return ui::WorkingView{.tz = "Europe/Berlin", .nowMs = now, .view = view};
}

void workingTick(benchmark::State& state) {
  core::EpochMs now = at("2025-03-03T12:00:00Z");
  ui::RenderStream stream;
  // Gives the stream a tree to compare with before timing starts, so the loop doesn't measure the
  // first update.
  stream.update(ui::render(working(now)), ui::sizeDay);
  std::size_t bytes = 0;
  for (auto _ : state) {
    now += 1000;
    auto message = stream.update(ui::render(working(now)), ui::sizeDay);
    // No message means nothing to send and counts as 0. The counter reports the last tick's size,
    // not an average.
    bytes = message ? message->size() : 0;
    benchmark::DoNotOptimize(message);
  }
  state.counters["bytes/tick"] = static_cast<double>(bytes);
}
BENCHMARK(workingTick);

// A full week of hours, each day with `sessions` sessions of three breaks, today expanded.
void hoursTick(benchmark::State& state) {
  std::vector<core::Session> sessions;
  for (int day = 3; day <= 7; ++day) {
    for (int n = 0; n < state.range(0); ++n) {
      char start[64];
      // Sessions start on the hour from 06:00, so an argument above 18 would give hour 24 or
      // later, which is no valid time.
      std::snprintf(start, sizeof start, "2025-03-%02dT%02d:00:00.000Z", day, 6 + n);
      core::Session s;
      s.id = std::to_string(day) + "-" + std::to_string(n);
      s.startedAt = start;
      // 50 minutes leave a gap before the next session's start on the hour.
      s.endedAt = core::formatInstant(at(start) + 50 * 60 * 1000);
      for (int b = 0; b < 3; ++b) {
        // Breaks start 10, 22 and 34 minutes in and last five, so the last closes at minute 39,
        // inside the session.
        core::EpochMs from = at(start) + (10 + b * 12) * 60 * 1000;
        s.breaks.push_back({core::formatInstant(from), core::formatInstant(from + 5 * 60 * 1000)});
      }
      sessions.push_back(s);
    }
  }
  ui::HoursView view{.tz = "Europe/Berlin",
                     .nowMs = at("2025-03-07T20:00:00Z"),
                     .load = {ui::HoursLoad::State::Loaded, sessions}};
  for (auto _ : state) {
    // Only the time moves; the sessions stay as built, and the whole tree is written out as JSON
    // on each pass, with no comparison.
    view.nowMs += 1000;
    std::string json = ui::toJson(ui::render(view));
    benchmark::DoNotOptimize(json);
  }
}
BENCHMARK(hoursTick)->Arg(1)->Arg(4)->Arg(16);

}  // namespace
