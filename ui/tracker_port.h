#pragma once

// The root controller's view of the tracker: the tracker's own state, the projected day and
// the operations it calls. The program connects it to the real Tracker
// (ui/tracker_adapter.h); controller tests can script it.

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/away.h"
#include "core/session.h"
#include "tracker/day_view.h"
#include "tracker/tracker_state.h"

namespace zelk::ui {

class TrackerPort {
 public:
  virtual ~TrackerPort() = default;

  // The tracker's current state. It is never modified once handed out, so a render reads
  // it in place, and holding the pointer keeps it alive while the render does.
  virtual std::shared_ptr<const tracker::TrackerState> state() const = 0;
  // The projected day at the service-corrected now.
  virtual tracker::DayView view() const = 0;
  // Calls `listener` after every change of the tracker's state; gives the unsubscribe.
  virtual std::function<void()> subscribe(std::function<void()> listener) = 0;

  virtual boost::asio::awaitable<void> signIn(std::string email, std::string password) = 0;
  virtual boost::asio::awaitable<void> signOut() = 0;
  virtual boost::asio::awaitable<std::vector<core::Session>> loadWeek() = 0;
  virtual boost::asio::awaitable<void> start(bool confirmNewSession) = 0;
  virtual boost::asio::awaitable<void> takeBreak() = 0;
  virtual boost::asio::awaitable<void> resume() = 0;
  // Completes once the end punch is saved (or refused); it is sent by a flush that runs on
  // by itself, so a slow service does not hold up whoever confirmed the end.
  virtual boost::asio::awaitable<void> end() = 0;
  virtual boost::asio::awaitable<void> flush() = 0;
  virtual boost::asio::awaitable<void> heartbeat() = 0;
  virtual boost::asio::awaitable<void> keepServerSession() = 0;
  virtual boost::asio::awaitable<void> askManagerToReview() = 0;
  virtual boost::asio::awaitable<void> acknowledgeRefused() = 0;
  virtual boost::asio::awaitable<void> recordRefusedAsSession() = 0;
  // Punches at past instants, an answer about time away (tracker::Tracker::recordPast),
  // then a flush.
  virtual boost::asio::awaitable<void> punchPast(std::vector<core::PastPunch> punches,
                                                 std::string answerId) = 0;
  virtual void notifyOnline() = 0;
};

}  // namespace zelk::ui
