#pragma once
// Fake time for tests: a clock that only moves when told, and one-shot timers that fire when
// the test moves that clock on.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "client/engine/clock.h"
#include "client/engine/timers.h"

namespace zelk::client::testing {

class FakeClock {
 public:
  explicit FakeClock(std::int64_t startMs = 1'700'000'000'000) : nowMs_(startMs) {}
  std::int64_t now() const { return nowMs_; }
  void set(std::int64_t ms) { nowMs_ = ms; }
  void advance(std::int64_t ms) { nowMs_ += ms; }
  Clock clock() {
    return [this] { return nowMs_; };
  }

 private:
  std::int64_t nowMs_;
};

// Timers due at clock time; advance() walks the clock to each due timer in turn and fires it,
// so a callback that starts another timer sees the right time.
class FakeTimers final : public Timers {
 public:
  explicit FakeTimers(FakeClock& clock) : clock_(clock) {}

  Handle setTimer(std::function<void()> callback, std::int64_t delayMs) override {
    Handle handle = next_++;
    pending_.emplace(handle, Pending{clock_.now() + delayMs, std::move(callback), delayMs});
    return handle;
  }
  void clearTimer(Handle handle) override { pending_.erase(handle); }

  void advance(std::int64_t ms) {
    const std::int64_t end = clock_.now() + ms;
    for (;;) {
      auto due = pending_.end();
      for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->second.atMs <= end && (due == pending_.end() || it->second.atMs < due->second.atMs))
          due = it;
      if (due == pending_.end()) break;
      if (due->second.atMs > clock_.now()) clock_.set(due->second.atMs);
      auto callback = std::move(due->second.callback);
      pending_.erase(due);
      callback();
    }
    clock_.set(end);
  }

  std::size_t pendingCount() const { return pending_.size(); }
  // Delays, as asked for, of the timers still pending, in order of starting.
  std::vector<std::int64_t> pendingDelays() const {
    std::vector<std::int64_t> delays;
    for (const auto& [handle, pending] : pending_) delays.push_back(pending.delayMs);
    return delays;
  }

 private:
  struct Pending {
    std::int64_t atMs;
    std::function<void()> callback;
    std::int64_t delayMs;
  };
  FakeClock& clock_;
  std::map<Handle, Pending> pending_;
  Handle next_ = 1;
};

// Predictable identifiers: 00000000-0000-4000-8000-000000000001, ...002, ...
class SequenceUuid {
 public:
  std::string operator()() {
    std::string tail = std::to_string(++count_);
    return "00000000-0000-4000-8000-" + std::string(12 - tail.size(), '0') + tail;
  }

 private:
  std::uint64_t count_ = 0;
};

}  // namespace zelk::client::testing
