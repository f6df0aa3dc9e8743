#pragma once

// The root controller's view of the tracker: the state it reads and the operations it calls.
// The program connects it to the real Tracker (ui/tracker_adapter.h); controller tests can
// script it.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/records.h"
#include "core/session.h"
#include "tracker/day_view.h"
#include "tracker/outbox.h"
#include "tracker/refused_punches.h"
#include "ui/screen_rules.h"

namespace zelk::ui {

struct TrackerFacts {
  struct Conflict {
    std::string eventId;                         // the refused start punch
    std::string localStartedAt;                  // its occurredAt
    std::optional<std::string> serverStartedAt;  // the service session's start, if known
  };

  Auth auth = Auth::Loading;
  std::optional<client::Profile> profile;
  bool online = true;
  std::int64_t offsetMs = 0;  // service clock minus device clock
  std::optional<Conflict> conflict;
  std::optional<std::string> error;
  std::vector<tracker::OutboxEntry> pendingEvents;  // status "pending", in outbox order
  std::vector<tracker::RefusedPunch> refused;       // not recorded by the service, unseen
  bool offerNewSession = false;  // the refused start can be recorded as another session
};

class TrackerPort {
 public:
  virtual ~TrackerPort() = default;

  virtual TrackerFacts facts() const = 0;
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
  virtual void notifyOnline() = 0;
};

}  // namespace zelk::ui
