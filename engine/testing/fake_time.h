#pragma once
// Fake time for tests: a clock that only moves when told, and sleepers that wake when the
// test moves that clock on.

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/clock.h"
#include "engine/sleep.h"

namespace zelk::engine::testing {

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

// Sleepers due at clock time. advance() walks the clock to each due sleeper in turn, wakes it
// and lets what is ready run (`runReady`, when given), so a sleeper that sleeps again or
// starts another sees the right time. A sleeper cancelled through its coroutine's slot ends
// with operation_aborted, as the real one does.
class FakeSleep {
 public:
  explicit FakeSleep(FakeClock& clock, std::function<void()> runReady = nullptr)
      : clock_(clock), runReady_(std::move(runReady)) {}

  Sleep sleeper() {
    return [this](std::chrono::milliseconds delay) { return sleep(delay); };
  }

  boost::asio::awaitable<void> sleep(std::chrono::milliseconds delay) {
    auto sleeper = std::make_shared<Sleeper>(co_await boost::asio::this_coro::executor,
                                             clock_.now() + delay.count(), delay.count());
    prune();
    sleepers_.push_back(sleeper);
    boost::system::error_code ignored;
    co_await sleeper->wake.async_wait(
        boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
    // Only the sleeper's own state is read from here on: the test may have let go of this.
    if (!sleeper->woken) throw boost::system::system_error(boost::asio::error::operation_aborted);
    co_await throwIfCancelled();
  }

  void advance(std::int64_t ms) {
    const std::int64_t end = clock_.now() + ms;
    for (;;) {
      std::shared_ptr<Sleeper> due;
      for (const auto& weak : sleepers_)
        if (auto sleeper = weak.lock(); sleeper && !sleeper->woken && sleeper->atMs <= end &&
                                        (!due || sleeper->atMs < due->atMs))
          due = sleeper;
      if (!due) break;
      if (due->atMs > clock_.now()) clock_.set(due->atMs);
      due->woken = true;
      due->wake.cancel();
      if (runReady_) runReady_();
    }
    clock_.set(end);
  }

  // Sleepers still waiting (one cancelled counts until its coroutine has run on).
  std::size_t pendingCount() const { return pendingDelays().size(); }
  // Their delays, as asked for, in order of falling asleep.
  std::vector<std::int64_t> pendingDelays() const {
    std::vector<std::int64_t> delays;
    for (const auto& weak : sleepers_)
      if (auto sleeper = weak.lock(); sleeper && !sleeper->woken)
        delays.push_back(sleeper->delayMs);
    return delays;
  }

 private:
  struct Sleeper {
    Sleeper(const boost::asio::any_io_executor& executor, std::int64_t at, std::int64_t delay)
        : wake(executor, boost::asio::steady_timer::time_point::max()), atMs(at), delayMs(delay) {}
    boost::asio::steady_timer wake;
    std::int64_t atMs;
    std::int64_t delayMs;
    bool woken = false;
  };
  void prune() {
    std::erase_if(sleepers_, [](const auto& weak) { return weak.expired(); });
  }

  FakeClock& clock_;
  std::function<void()> runReady_;
  // Each sleeper belongs to its coroutine's frame.
  std::vector<std::weak_ptr<Sleeper>> sleepers_;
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

}  // namespace zelk::engine::testing
