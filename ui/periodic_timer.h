#pragma once

// A periodic timer over the engine's one-shot timer seam: the first run comes one period
// after start(), and each run schedules the next before it does its work. start() on a
// running timer begins afresh.

#include <cstdint>
#include <functional>
#include <utility>

#include "client/engine/timers.h"

namespace zelk::ui {

class PeriodicTimer {
 public:
  explicit PeriodicTimer(client::Timers& timers) : timers_(timers) {}
  ~PeriodicTimer() { stop(); }
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  void start(std::int64_t periodMs, std::function<void()> run) {
    stop();
    periodMs_ = periodMs;
    run_ = std::move(run);
    schedule();
  }
  void stop() {
    if (handle_ != 0) timers_.clearTimer(handle_);
    handle_ = 0;
  }

 private:
  void schedule() {
    handle_ = timers_.setTimer(
        [this] {
          schedule();
          run_();
        },
        periodMs_);
  }

  client::Timers& timers_;
  client::Timers::Handle handle_ = 0;
  std::int64_t periodMs_ = 0;
  std::function<void()> run_;
};

}  // namespace zelk::ui
