// One clock tick of the whole interface as the root controller runs it: project the day from
// the snapshot and the pending outbox, render the chosen view, compare it with the tree last
// sent, and write the page's JSON message when it changed.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

#include "client/records.h"
#include "core/instant.h"
#include "engine/testing/fake_time.h"
#include "tracker/day_view.h"
#include "tracker/memory_local_store.h"
#include "ui/root_controller.h"
#include "ui/testing/recording_bridge.h"

namespace {

using namespace zelk;

// The tracker's state as the controller reads it, with the real projection on every view().
class ProjectingTracker final : public ui::TrackerPort {
 public:
  // The snapshot gives a session open since 08:00 with one closed break, from 10:00 to 10:15.
  // Everything view() reads apart from the clock is fixed here, so a run measures the same day as
  // time passes.
  ProjectingTracker(engine::testing::FakeClock& clock, bool online) : clock_(clock) {
    snapshot_ = client::DaySnapshot::parse(
        R"({"status":"working","serverNow":"2025-03-03T12:00:00.000Z","session":{)"
        R"("id":"s1","workDate":"2025-03-03","startedAt":"2025-03-03T08:00:00.000Z",)"
        R"("endedAt":null,"breaks":[{"startedAt":"2025-03-03T10:00:00.000Z",)"
        R"("endedAt":"2025-03-03T10:15:00.000Z"}]}})");
    tracker::TrackerState state;
    // The pending break at 11:00 and resume at 11:20 come after the snapshot's own break and
    // before 12:00, where tick() starts its clock, so each projection has outbox entries to work
    // through.
    for (int i = 0; i < 2; ++i) {
      tracker::OutboxEntry entry;
      entry.id = "e" + std::to_string(i);
      entry.type = i == 0 ? core::PunchAction::Break : core::PunchAction::Resume;
      entry.occurredAt = i == 0 ? "2025-03-03T11:00:00.000Z" : "2025-03-03T11:20:00.000Z";
      state.outbox.push_back(entry);
    }
    state.auth = tracker::AuthStatus::SignedIn;
    state.profile = client::Profile{"Ann", "ann@example.com", "Europe/Berlin", {}};
    state.online = online;
    // The state is frozen once built, and state() hands out this same object on every call.
    state_ = std::make_shared<const tracker::TrackerState>(std::move(state));
  }
  std::shared_ptr<const tracker::TrackerState> state() const override { return state_; }
  tracker::DayView view() const override {
    return tracker::projectDayView(&snapshot_, state_->outbox, clock_.now());
  }
  // The listener is dropped, so this tracker never announces a change; the function returned for
  // unsubscribing can be called and does nothing.
  std::function<void()> subscribe(std::function<void()>) override {
    return [] {};
  }
  // The actions finish at once and leave the state alone. The co_return is what makes each body a
  // coroutine; without it the function would end without returning its awaitable.
  boost::asio::awaitable<void> signIn(std::string, std::string) override { co_return; }
  boost::asio::awaitable<void> signOut() override { co_return; }
  boost::asio::awaitable<std::vector<core::Session>> loadWeek() override {
    co_return std::vector<core::Session>{};
  }
  boost::asio::awaitable<void> start(bool) override { co_return; }
  boost::asio::awaitable<void> takeBreak() override { co_return; }
  boost::asio::awaitable<void> resume() override { co_return; }
  boost::asio::awaitable<void> end() override { co_return; }
  boost::asio::awaitable<void> flush() override { co_return; }
  boost::asio::awaitable<void> heartbeat() override { co_return; }
  boost::asio::awaitable<void> keepServerSession() override { co_return; }
  boost::asio::awaitable<void> askManagerToReview() override { co_return; }
  boost::asio::awaitable<void> acknowledgeRefused() override { co_return; }
  boost::asio::awaitable<void> recordRefusedAsSession() override { co_return; }
  boost::asio::awaitable<void> punchPast(std::vector<core::PastPunch>, std::string) override {
    co_return;
  }
  void notifyOnline() override {}

 private:
  engine::testing::FakeClock& clock_;
  // A placeholder that the constructor body replaces before view() can be called.
  client::DaySnapshot snapshot_ = client::DaySnapshot::parse(
      R"({"status":"not_started","serverNow":"2025-03-03T12:00:00.000Z","session":null})");
  std::shared_ptr<const tracker::TrackerState> state_;
};

void tick(benchmark::State& state, bool online) {
  boost::asio::io_context context;
  engine::testing::FakeClock clock(*core::parseInstant("2025-03-03T12:00:00Z"));
  engine::testing::FakeSleep timers(clock);
  tracker::MemoryLocalStore store;
  ProjectingTracker tracker(clock, online);
  ui::testing::RecordingBridge bridge;
  // Declared before the controller because the sending lambda adds to it by reference, so it must
  // outlive the controller.
  std::int64_t bytes = 0;
  ui::RootController controller(
      ui::ControllerDeps{tracker, bridge, store, timers.sleeper(), clock.clock(),
                         [&](std::string message) { bytes += message.size(); }, "",
                         context.get_executor()},
      true);
  controller.mount();
  for (auto _ : state) {
    // Moving the clock gives every projection a new time: after 3600 iterations view() works with
    // 13:00 instead of 12:00. Without it each tick would project identical input.
    clock.advance(1000);
    controller.renderNow();
  }
  // This is a total for the whole run, not a figure per iteration.
  state.counters["sent"] = static_cast<double>(controller.rendersSent());
  // With 1200 bytes over 3 renders this gives 400; the floor of 1 turns a run that sent nothing
  // into 0 instead of a division by zero.
  state.counters["bytes/render"] =
      static_cast<double>(bytes) /
      static_cast<double>(std::max<std::int64_t>(1, controller.rendersSent()));
  // The loop above never runs the context, so handlers posted to its executor wait until here.
  // poll() runs those that are ready and returns without blocking, while the controller is still
  // mounted.
  context.poll();
  controller.unmount();
}

void workingTick(benchmark::State& state) {
  tick(state, true);
}
void offlineTick(benchmark::State& state) {
  tick(state, false);
}
BENCHMARK(workingTick);
BENCHMARK(offlineTick);

}  // namespace
