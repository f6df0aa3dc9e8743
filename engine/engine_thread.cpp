#include "engine/engine_thread.h"

namespace zelk::engine {

void EngineThread::start(FailureHandler onFailure) {
  thread_ = std::thread([this, onFailure = std::move(onFailure)] {
    try {
      context_.run();
    } catch (...) {
      // A failed loop must not pick up later work as though nothing had happened.
      context_.stop();
      if (onFailure) onFailure(std::current_exception());
    }
  });
}

void EngineThread::stop(std::function<void()> last) {
  if (stopped_) return;
  stopped_ = true;
  if (!thread_.joinable()) {
    // Never started: nothing of the engine runs anywhere else.
    if (last) last();
    context_.stop();
    return;
  }
  bool ranLast = false;
  boost::asio::post(context_, [this, &last, &ranLast] {
    if (last) last();
    ranLast = true;
    context_.stop();
  });
  thread_.join();
  // The loop had already ended (a failure) before the task could run.
  if (!ranLast) {
    context_.stop();
    if (last) last();
  }
  guard_.reset();
}

}  // namespace zelk::engine
