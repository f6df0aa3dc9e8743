#include <boost/asio/steady_timer.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <chrono>

#include "client/engine/clock.h"
#include "client/engine/timers.h"
#include "client/engine/uuid.h"

namespace zelk::client {

std::int64_t systemNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string randomUuid() {
  // One generator per thread: seeding reads the system's entropy, and the generator is not
  // safe to share between threads.
  thread_local boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

struct AsioTimers::Pending {
  explicit Pending(const boost::asio::any_io_executor& executor) : timer(executor) {}
  boost::asio::steady_timer timer;
  std::function<void()> callback;
  bool stopped = false;  // set by clearTimer and the destructor, even after the timer fired
};

AsioTimers::AsioTimers(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

AsioTimers::~AsioTimers() {
  for (auto& [handle, pending] : pending_) {
    pending->stopped = true;
    pending->timer.cancel();
  }
}

Timers::Handle AsioTimers::setTimer(std::function<void()> callback, std::int64_t delayMs) {
  Handle handle = next_++;
  auto pending = std::make_shared<Pending>(executor_);
  pending->callback = std::move(callback);
  pending->timer.expires_after(std::chrono::milliseconds(delayMs));
  pending_.emplace(handle, pending);
  // The wait holds the Pending alive. A timer that expired with its completion already queued
  // can still be stopped: `stopped` is checked before anything else, so neither the callback
  // nor `this` is touched after clearTimer or the destructor.
  pending->timer.async_wait([this, handle, pending](const boost::system::error_code& error) {
    if (error || pending->stopped) return;
    pending_.erase(handle);
    auto callback = std::move(pending->callback);
    callback();
  });
  return handle;
}

void AsioTimers::clearTimer(Handle handle) {
  auto it = pending_.find(handle);
  if (it == pending_.end()) return;
  it->second->stopped = true;
  it->second->timer.cancel();
  pending_.erase(it);
}

}  // namespace zelk::client
