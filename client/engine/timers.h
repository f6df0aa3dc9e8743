#pragma once
// The one-shot timer seam: start a callback after a delay, stop it by its handle. The real
// timers run on the engine's executor; FakeTimers (client/testing/fake_time.h) fire when a
// test moves time on.

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace zelk::client {

class Timers {
 public:
  using Handle = std::uint64_t;  // never 0
  virtual ~Timers() = default;
  virtual Handle setTimer(std::function<void()> callback, std::int64_t delayMs) = 0;
  // Stopping a timer that has fired or was stopped already does nothing.
  virtual void clearTimer(Handle handle) = 0;
};

class AsioTimers final : public Timers {
 public:
  explicit AsioTimers(boost::asio::any_io_executor executor);
  ~AsioTimers() override;  // stops every pending timer
  Handle setTimer(std::function<void()> callback, std::int64_t delayMs) override;
  void clearTimer(Handle handle) override;

 private:
  struct Pending;
  boost::asio::any_io_executor executor_;
  std::map<Handle, std::shared_ptr<Pending>> pending_;
  Handle next_ = 1;
};

}  // namespace zelk::client
