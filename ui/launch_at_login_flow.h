#pragma once

// The settings view's launch-at-login switch: the host's answer, asked on every visit (the
// last known value shows until it comes), and the user's flips. None until the host has been
// asked once; until then the switch does nothing.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <optional>

#include "engine/task.h"
#include "ui/host_bridge.h"
#include "ui/page_messages.h"

namespace zelk::ui {

class LaunchAtLoginFlow {
 public:
  // `changed` asks the controller for a render.
  LaunchAtLoginFlow(HostBridge& platform, boost::asio::any_io_executor executor,
                    std::function<void()> changed);

  std::optional<bool> enabled() const { return enabled_; }

  // Whether the settings view is on screen. Coming up asks the host; leaving cancels what is
  // under way, so a late answer changes nothing (a flip already made still reaches the host).
  void setShown(bool shown);
  // "onAutostart": the state asked for is the event's value, else the opposite of the one
  // shown. A flip made while the question is out is newer than its answer, which is dropped.
  void flip(const PageEvent& event);

 private:
  boost::asio::awaitable<void> ask();
  boost::asio::awaitable<void> set(bool wanted);

  HostBridge& platform_;
  boost::asio::any_io_executor executor_;
  std::function<void()> changed_;
  bool shown_ = false;
  std::optional<bool> enabled_;
  engine::Task task_;  // last: stopped before anything it reads goes
};

}  // namespace zelk::ui
