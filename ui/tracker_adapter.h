/*
 * Implements the controller's port by handing its calls to one Tracker. It keeps no state of its
 * own, so state, view and subscriptions come straight from that tracker, and several adapters over
 * it would see the same day.
 */
#pragma once

// The root controller's port onto the real Tracker.

#include "tracker/tracker.h"
#include "ui/tracker_port.h"

namespace zelk::ui {

class TrackerAdapter final : public TrackerPort {
 public:
  // Keeps a reference and no ownership: the tracker must outlive the adapter and any operation
  // started through it.
  explicit TrackerAdapter(tracker::Tracker& tracker) : tracker_(tracker) {}

  std::shared_ptr<const tracker::TrackerState> state() const override { return tracker_.state(); }
  tracker::DayView view() const override { return tracker_.view(); }
  // The tracker holds the listener and makes the returned unsubscribe, so the subscription does
  // not depend on the adapter staying alive.
  std::function<void()> subscribe(std::function<void()> listener) override {
    return tracker_.subscribe(std::move(listener));
  }
  // Passes on the tracker's awaitable without being a coroutine itself. An awaitable starts no
  // work until it is awaited or spawned, so dropping the result signs nobody in.
  boost::asio::awaitable<void> signIn(std::string email, std::string password) override {
    return tracker_.signIn(std::move(email), std::move(password));
  }
  boost::asio::awaitable<void> signOut() override { return tracker_.signOut(); }
  boost::asio::awaitable<std::vector<core::Session>> loadWeek() override {
    return tracker_.loadWeek();
  }
  boost::asio::awaitable<void> start(bool confirmNewSession) override {
    return tracker_.start(confirmNewSession);
  }
  boost::asio::awaitable<void> takeBreak() override { return tracker_.takeBreak(); }
  boost::asio::awaitable<void> resume() override { return tracker_.resume(); }
  boost::asio::awaitable<void> end() override;
  boost::asio::awaitable<void> flush() override { return tracker_.flush(); }
  boost::asio::awaitable<void> heartbeat() override { return tracker_.heartbeat(); }
  boost::asio::awaitable<void> keepServerSession() override;
  boost::asio::awaitable<void> askManagerToReview() override {
    return tracker_.askManagerToReview();
  }
  boost::asio::awaitable<void> acknowledgeRefused() override;
  boost::asio::awaitable<void> recordRefusedAsSession() override {
    return tracker_.recordRefusedAsSession();
  }
  boost::asio::awaitable<void> punchPast(std::vector<core::PastPunch> punches,
                                         std::string answerId) override {
    return tracker_.punchPast(std::move(punches), std::move(answerId));
  }
  void notifyOnline() override { tracker_.notifyOnline(); }

 private:
  tracker::Tracker& tracker_;
};

}  // namespace zelk::ui
