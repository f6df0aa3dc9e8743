#pragma once
// For tests that choose the punch at run time: the tracker's own operation for each action.

#include <boost/asio/awaitable.hpp>

#include <stdexcept>

#include "core/work_status.h"
#include "tracker/tracker.h"

namespace zelk::tracker::testing {

inline boost::asio::awaitable<void> punch(Tracker& tracker, core::PunchAction action,
                                          bool confirmNewSession = false) {
  switch (action) {
    case core::PunchAction::Start:
      return tracker.start(confirmNewSession);
    case core::PunchAction::Break:
      return tracker.takeBreak();
    case core::PunchAction::Resume:
      return tracker.resume();
    case core::PunchAction::End:
      return tracker.end();
  }
  throw std::invalid_argument("unknown punch");
}

}  // namespace zelk::tracker::testing
