#pragma once
// The client-side engine and the interface's single state store.
//
// The Tracker knows whether a user is signed in, holds the profile and the service's last
// snapshot of the day, owns the outbox of punches, tracks whether the service is reachable
// and how far the device clock is from the service's, surfaces a start conflict for the
// user to settle, and keeps the last error text. Punches go into the outbox first (saved
// before anything else moves) and are then delivered by `flush`, one flush at a time.
// Failures of the periodic work become state (`online`, `error`, `auth`) and retries with
// back-off; failures of what the user asked for directly (sign-in, the week, the conflict
// resolutions, a punch that could not be saved) reach the caller.
//
// Everything runs on the engine's executor; no operation may be called from another thread.
//
//   auto tracker = std::make_shared<Tracker>(loop.executor(), TrackerDeps{
//       .client = api, .store = outbox, .deviceId = id, .accountStore = localStore});
//   auto unsubscribe = tracker->subscribe([&] { redraw(*tracker->state(), tracker->view()); });
//   co_await tracker->boot();
//
// The owner keeps the tracker alive until the executor has stopped running it: the syncs that
// retries and `notifyOnline` start run detached on that executor.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/records.h"
#include "core/away.h"
#include "core/work_status.h"
#include "engine/clock.h"
#include "engine/sleep.h"
#include "engine/task.h"
#include "engine/uuid.h"
#include "tracker/day_view.h"
#include "tracker/local_store.h"
#include "tracker/outbox.h"
#include "tracker/snapshot_record.h"
#include "tracker/tracker_state.h"

namespace zelk::client {
class ApiClient;
}  // namespace zelk::client

namespace zelk::engine {
template <class T>
class SharedOperation;
}  // namespace zelk::engine

namespace zelk::tracker {

struct TrackerDeps {
  std::shared_ptr<client::ApiClient> client = nullptr;  // required
  std::shared_ptr<OutboxStore> store = nullptr;         // required
  std::optional<std::string> deviceId = std::nullopt;   // absent: left out of sync requests
  engine::Clock now = nullptr;                          // null: the system clock
  engine::UuidMaker uuid = nullptr;                     // null: random version-4 UUIDs
  std::optional<std::string> deviceTimezone =
      std::nullopt;  // absent: systemTimezone(), asked each time
  // The retries' waits; null: steady timers on the tracker's executor.
  engine::Sleep sleep = nullptr;
  // Where the account that owns the outbox is recorded (tracker/outbox_owner.h), with that
  // account's last day (tracker/snapshot_record.h); null: neither is recorded, whoever signs
  // in next delivers what is pending, and a restart starts from no day.
  std::shared_ptr<LocalStore> accountStore = nullptr;
};

class Tracker {
 public:
  // Waits before a retry: the n-th retry since the last success waits entry min(n, 4).
  static constexpr std::array<std::int64_t, 5> retryDelaysMs{2000, 5000, 15000, 30000, 60000};
  // The service takes at most this many events per sync request.
  static constexpr std::size_t maxSyncBatch = 500;
  static constexpr std::string_view correctionReason =
      "Started work offline on the desktop app, but a session from another device already "
      "existed.";

  // Loads the outbox; a start conflict stored by an earlier run is in the first state.
  // Throws std::invalid_argument without a client or a store.
  Tracker(boost::asio::any_io_executor executor, TrackerDeps deps);
  ~Tracker();
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  // --- State store -------------------------------------------------------------------
  // Listeners are called without arguments after every change, in order of subscription.
  // The result removes the listener again.
  std::function<void()> subscribe(std::function<void()> listener);
  // The current record; it never changes once handed out.
  std::shared_ptr<const TrackerState> state() const { return state_; }
  // The projected day at the service's clock, computed afresh on every call.
  DayView view() const;

  // --- Session -------------------------------------------------------------------------
  // Decides "signed_in" or "signed_out" from the stored tokens, the profile and today's
  // snapshot, then flushes. Never fails for the service's reasons.
  boost::asio::awaitable<void> boot();
  // Fails with the login's failure, after setting `error` to the text for the sign-in view.
  boost::asio::awaitable<void> signIn(std::string email, std::string password);
  // Keeps the outbox: pending punches are delivered after the next sign-in.
  boost::asio::awaitable<void> signOut();
  // The client's token renewal failed.
  void authLost();
  // This week's sessions from the service, the current one replaced by the projected day.
  boost::asio::awaitable<std::vector<core::Session>> loadWeek();

  // --- Punches -------------------------------------------------------------------------
  // A punch while nobody is signed in, or one the projected status does not allow, records
  // nothing. Otherwise it is saved (a failed save reaches the caller and nothing else
  // happens) and then flushed.
  boost::asio::awaitable<void> start(bool confirmNewSession = false);
  boost::asio::awaitable<void> takeBreak();
  boost::asio::awaitable<void> resume();
  boost::asio::awaitable<void> end();
  // The first half of a punch: saves it (true), or records nothing when nobody is signed in
  // or the projected status does not allow it (false); a failed save throws LocalStoreError. Sends
  // nothing: the caller flushes, now or in the background.
  bool record(core::PunchAction action, core::PunchOptions options = {});
  // Punches the user made at past instants (an answer about time away), recorded together in
  // one save, so that a break never stays without its resume. Each instant is kept between
  // the day's latest punch (its start, a break, a punch still waiting) and now, as the service
  // keeps it; the whole answer records nothing (false) when the status machine refuses one of
  // its punches or a break would be left empty. The ids come from `answerId`, so recording the
  // same answer twice sends each punch once. A failed save throws LocalStoreError.
  bool recordPast(const std::vector<core::PastPunch>& punches, std::string_view answerId);
  // recordPast, then a flush.
  boost::asio::awaitable<void> punchPast(std::vector<core::PastPunch> punches,
                                         std::string answerId);

  // --- Synchronisation -----------------------------------------------------------------
  // Sends the pending punches (in batches of at most maxSyncBatch), or asks for today when
  // none is pending. A flush in flight is joined, not repeated. Never fails.
  boost::asio::awaitable<void> flush();
  // Refreshes the day while a session is open and nothing is pending. Never fails.
  boost::asio::awaitable<void> heartbeat();

  // --- Conflict ------------------------------------------------------------------------
  // Drops the conflicting punch and keeps the service's session; sends nothing.
  void keepServerSession();
  // Sends a correction proposing the service's session with the start moved to this
  // device's punch; the punch is dropped once the service accepted it.
  boost::asio::awaitable<void> askManagerToReview();

  // --- Refused punches ----------------------------------------------------------------
  // The user has seen the refused punches: they are forgotten. Throws LocalStoreError,
  // changing nothing, when that cannot be saved.
  void acknowledgeRefused();
  // Whether the refused punches hold a start refused only because the day was finished,
  // while the day is still finished: its intent is plain, another session.
  bool canRecordRefusedAsSession() const;
  // Records that start (confirming a new session) and the refused punches that followed it
  // again, at their own times, then flushes; the rest stay to be seen.
  boost::asio::awaitable<void> recordRefusedAsSession();

  // --- Retries -------------------------------------------------------------------------
  // The network is back: start the back-off again and flush (or boot, without a profile).
  void notifyOnline();

 private:
  // The one way the state changes: a new record from the current one with the patch's
  // fields, then every listener is told, even when nothing changed.
  void set(TrackerStatePatch patch);
  // Saves the list first (throws LocalStoreError, changing nothing, when that fails), then
  // makes it the state's outbox.
  void persist(std::vector<OutboxEntry> outbox);
  // An account still on the service's default zone "UTC" moves to the device's zone, once.
  boost::asio::awaitable<client::Profile> adoptDeviceTimezone(client::Profile profile);
  // Records the punch (see `record`) and flushes it.
  boost::asio::awaitable<void> command(core::PunchAction action, core::PunchOptions options = {});
  static bool isAllowed(core::WorkStatus status, core::PunchAction action, bool confirmNewSession);
  boost::asio::awaitable<void> flushOnce();
  // The service's day: kept for a restart and shown.
  void applySnapshot(client::DaySnapshot snapshot);
  // Sleeps the next back-off delay, then syncs; a retry already waiting is not doubled.
  void scheduleRetry();
  // Stops the retry that is waiting, if any; the back-off keeps its place.
  void cancelRetry();
  boost::asio::awaitable<void> retryAfter(std::int64_t delayMs);
  // The snapshot on screen and its clock offset, without keeping a copy.
  void showSnapshot(client::DaySnapshot snapshot);
  // The copy of the day kept for a restart (tracker/snapshot_record.h); failures are only
  // a lost copy.
  std::optional<StoredSnapshot> keptSnapshot() const;
  void keepSnapshot(const client::DaySnapshot& snapshot, std::vector<std::string> settled);
  void forgetKeptSnapshot();
  // Keeps punches the service refused for the user; throws LocalStoreError.
  void noteRefused(const std::vector<RefusedPunch>& punches);
  void saveRefused(const std::vector<RefusedPunch>& punches);
  void flushReachedNobody();
  void flushFailed(const std::string& message);
  // Sets aside the outbox of another account and brings back what was kept for this one.
  void claimOutboxFor(std::string_view email);
  // Runs a flush, or a boot while no profile is known, detached on the executor.
  void syncInBackground();
  std::int64_t now() const { return deps_.now(); }

  boost::asio::any_io_executor executor_;
  TrackerDeps deps_;
  std::shared_ptr<const TrackerState> state_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
  std::uint64_t nextListener_ = 1;
  std::unique_ptr<engine::SharedOperation<void>> flushing_;
  std::size_t retries_ = 0;
  // Moves on when a signed-in session ends (sign-out, another account); answers to requests
  // of an earlier session no longer change the day or the profile.
  std::uint64_t sessionEpoch_ = 0;
  // The account's zone while no profile is loaded (kept with the snapshot).
  std::optional<std::string> dayZone_;
  // The snapshot on screen came from the store, not from the service since start-up.
  bool snapshotIsKept_ = false;
  bool retryWaiting_ = false;  // a retry is asleep; once awake it syncs like any caller
  engine::Task retry_;         // last: stopped before anything it reads goes
};

}  // namespace zelk::tracker
