#pragma once
// The engine's clock seam: milliseconds since the epoch. Code that reads the time takes a
// Clock, so tests can hand it a FakeClock (engine/testing/fake_time.h).

#include <cstdint>
#include <functional>

namespace zelk::engine {

using Clock = std::function<std::int64_t()>;

// The system's wall clock.
std::int64_t systemNowMs();
inline Clock systemClock() {
  return systemNowMs;
}

}  // namespace zelk::engine
