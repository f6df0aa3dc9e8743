#pragma once

// The hours view's flow: this week's sessions, loaded afresh on every visit, and which day
// lists its stretches.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>

#include "engine/task.h"
#include "ui/hours_view.h"
#include "ui/tracker_port.h"

namespace zelk::ui {

class HoursFlow {
 public:
  // `changed` asks the controller for a render.
  HoursFlow(TrackerPort& tracker, boost::asio::any_io_executor executor,
            std::function<void()> changed);

  const HoursLoad& load() const { return load_; }
  const HoursExpansion& expansion() const { return expansion_; }

  // Whether the hours view is on screen. Coming up starts the load with today expanded;
  // leaving cancels the load, whose answer is then dropped.
  void setShown(bool shown);
  // "onToggleDay" on the header of `date` in `shown`, the view last rendered from this flow.
  void toggleDay(const HoursView& shown, const std::string& date);

 private:
  boost::asio::awaitable<void> loadWeek();

  TrackerPort& tracker_;
  boost::asio::any_io_executor executor_;
  std::function<void()> changed_;
  bool shown_ = false;
  HoursLoad load_;
  HoursExpansion expansion_;
  engine::Task task_;  // last: stopped before anything it reads goes
};

}  // namespace zelk::ui
