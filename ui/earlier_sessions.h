#pragma once

// What the day held before its last session: a finished day of two sessions would otherwise
// sum up the second session as if it were the whole day. Read from the service's sessions
// (the week My hours shows) once per finished session the service has recorded, while signed
// in and online; a session still only on this PC, or a load that failed, leaves the day at
// its last session's figures. A running session's figures say they are the session's
// ("Working for", "since 9:05 AM"), so nothing is loaded for it.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/task.h"
#include "tracker/day_view.h"
#include "ui/tracker_port.h"
#include "ui/view_support.h"

namespace zelk::ui {

class EarlierSessions {
 public:
  // `changed` asks the controller for a render.
  EarlierSessions(TrackerPort& tracker, boost::asio::any_io_executor executor,
                  std::function<void()> changed);

  // Called on every render. A finished session the service knows that has not been asked
  // about yet is asked about while signed in and online; signed out forgets it all.
  void follow(const tracker::DayView& view, const Zone& zone, core::EpochMs nowMs, bool signedIn,
              bool online);
  // The day's figures when it holds more than the current session, else none.
  std::optional<DayTotals> today(const tracker::DayView& view) const;

 private:
  boost::asio::awaitable<void> load(std::string sessionId, Zone zone, core::EpochMs asOf);

  TrackerPort& tracker_;
  boost::asio::any_io_executor executor_;
  std::function<void()> changed_;
  std::string asked_;  // the session last asked about
  // What came back for it: the other sessions of its work date and their working time.
  std::string answered_;
  int earlierCount_ = 0;
  std::int64_t earlierSeconds_ = 0;
  engine::Task task_;  // last: stopped before anything it reads goes
};

}  // namespace zelk::ui
