#pragma once
// The sleep seam: a coroutine waits a while on its own executor. A sleeper whose coroutine is
// cancelled through its cancellation slot ends with operation_aborted, also when its wait had
// already run out, so nothing of an owner runs after the owner stopped it. Tests hand in
// FakeSleep (engine/testing/fake_time.h), which wakes sleepers as the test moves time on.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>

namespace zelk::engine {

using Sleep = std::function<boost::asio::awaitable<void>(std::chrono::milliseconds delay)>;

// A steady timer on the calling coroutine's executor.
boost::asio::awaitable<void> steadySleep(std::chrono::milliseconds delay);
inline Sleep steadySleeper() {
  return steadySleep;
}

// Throws operation_aborted when the calling coroutine has been cancelled.
boost::asio::awaitable<void> throwIfCancelled();

}  // namespace zelk::engine
