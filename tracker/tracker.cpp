#include "tracker/tracker.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "client/api_client.h"
#include "client/errors.h"
#include "core/calendar.h"
#include "engine/note.h"
#include "engine/shared_operation.h"
#include "tracker/both_answers.h"
#include "tracker/device_zone.h"
#include "tracker/outbox_owner.h"
#include "tracker/snapshot_record.h"

namespace zelk::tracker {
namespace asio = boost::asio;
using core::PunchAction;
using core::WorkStatus;

namespace {

constexpr std::string_view incorrectCredentials = "Email or password is incorrect.";
constexpr std::string_view cannotReach = "Cannot reach the server. Check your connection.";

// The operations hold the client themselves, so that an answer that arrives after the
// caller stopped waiting for it has somewhere to go.
asio::awaitable<client::Profile> askMe(std::shared_ptr<client::ApiClient> api) {
  co_return co_await api->me();
}
asio::awaitable<client::DaySnapshot> askToday(std::shared_ptr<client::ApiClient> api) {
  co_return co_await api->today();
}

std::vector<OutboxEntry> without(const std::vector<OutboxEntry>& outbox, const std::string& id) {
  std::vector<OutboxEntry> rest;
  rest.reserve(outbox.size());
  for (const auto& entry : outbox)
    if (entry.id != id) rest.push_back(entry);
  return rest;
}

std::vector<OutboxEntry> pendingOf(const std::vector<OutboxEntry>& outbox) {
  std::vector<OutboxEntry> pending;
  for (const auto& entry : outbox)
    if (entry.status == OutboxStatus::Pending) pending.push_back(entry);
  return pending;
}

std::optional<std::string> closedOrNull(const std::optional<std::string>& end) {
  if (core::isOpen(end)) return std::nullopt;
  return end;
}

// A finished session belongs to its work date only: from the next day on, the service's
// today is a new day. A kept snapshot may be days old (the PC was started again the next
// morning, still offline), so it shows a finished day only on that day.
bool isEarlierDay(const client::DaySnapshot& snapshot, core::EpochMs nowMs,
                  const std::optional<std::string>& zone) {
  if (snapshot.status() != WorkStatus::Finished || !snapshot.session()) return false;
  const core::ZoneName name = zone ? core::ZoneName(*zone) : std::nullopt;
  const core::Session& session = *snapshot.session();
  const std::string date = session.workDate.value_or(core::localDate(session.startedAt, name));
  const std::string today = core::localDate(core::formatInstant(nowMs), name);
  return !date.empty() && !today.empty() && date < today;
}

}  // namespace

Tracker::Tracker(asio::any_io_executor executor, TrackerDeps deps)
    : executor_(std::move(executor)),
      deps_(std::move(deps)),
      flushing_(std::make_unique<engine::SharedOperation<void>>()) {
  if (!deps_.client) throw std::invalid_argument("The tracker needs a service client.");
  if (!deps_.store) throw std::invalid_argument("The tracker needs an outbox store.");
  if (!deps_.now) deps_.now = engine::systemClock();
  if (!deps_.uuid) deps_.uuid = engine::randomUuidMaker();
  if (!deps_.sleep) deps_.sleep = engine::steadySleeper();
  TrackerState initial;
  initial.outbox = deps_.store->load();
  if (auto kept = keptSnapshot()) {
    // Punches the kept day already holds were settled just before a stop; they are not
    // replayed over it a second time.
    const std::unordered_set<std::string> settled(kept->settled.begin(), kept->settled.end());
    const auto before = initial.outbox.size();
    std::erase_if(initial.outbox, [&](const OutboxEntry& entry) {
      return entry.status == OutboxStatus::Pending && settled.count(entry.id) > 0;
    });
    if (initial.outbox.size() != before) {
      try {
        deps_.store->save(initial.outbox);
      } catch (const std::exception& failure) {
        // The next save writes the list without them.
        engine::note("saving the outbox without another account's punches", failure.what());
      }
    }
    dayZone_ = kept->timezone;
    snapshotIsKept_ = true;
    initial.offsetMs = kept->offsetMs;
    initial.snapshot = std::move(kept->snapshot);
  }
  initial.conflict = conflictFor(initial.outbox, initial.snapshot ? &*initial.snapshot : nullptr);
  if (deps_.accountStore)
    if (auto owner = OutboxOwnerRecord(*deps_.accountStore).owner())
      initial.refused = RefusedRecord(*deps_.accountStore).loadFor(*owner);
  state_ = std::make_shared<const TrackerState>(std::move(initial));
}

Tracker::~Tracker() {
  cancelRetry();
}

// --- State store ---------------------------------------------------------------------

std::function<void()> Tracker::subscribe(std::function<void()> listener) {
  const std::uint64_t id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return [this, id] {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  };
}

void Tracker::set(TrackerStatePatch patch) {
  state_ = std::make_shared<const TrackerState>(patched(*state_, std::move(patch)));
  // A listener may subscribe or unsubscribe while being told. One removed meanwhile is not
  // told any more: what it points into may be gone with it.
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) {
    const bool stillSubscribed = std::any_of(listeners_.begin(), listeners_.end(),
                                             [id](const auto& entry) { return entry.first == id; });
    if (stillSubscribed) listener();
  }
}

DayView Tracker::view() const {
  auto current = state_;
  const core::EpochMs nowMs = now() + current->offsetMs;
  const client::DaySnapshot* snapshot = current->snapshot ? &*current->snapshot : nullptr;
  const std::optional<std::string> zone =
      current->profile ? std::optional(current->profile->timezone) : dayZone_;
  if (snapshot != nullptr && snapshotIsKept_ && isEarlierDay(*snapshot, nowMs, zone))
    snapshot = nullptr;
  return projectDayView(snapshot, current->outbox, nowMs);
}

// --- Session -------------------------------------------------------------------------

asio::awaitable<void> Tracker::boot() {
  bool hasSession = false;
  try {
    hasSession = co_await deps_.client->hasSession();
  } catch (const std::exception& failure) {
    // An unreadable credential store is as good as none: the user signs in again.
    engine::note("reading the sign-in", failure.what());
  }
  if (!hasSession) {
    set({.auth = AuthStatus::SignedOut});
    co_return;
  }

  // Answers that arrive after the user signed out belong to a session that has ended.
  const std::uint64_t session = sessionEpoch_;
  try {
    // Named first: g++ 12 mishandles temporaries passed straight into a coroutine.
    asio::awaitable<client::Profile> askingMe = askMe(deps_.client);
    asio::awaitable<client::DaySnapshot> askingToday = askToday(deps_.client);
    auto [me, today] = co_await bothAnswers(std::move(askingMe), std::move(askingToday));
    if (session != sessionEpoch_) co_return;
    client::Profile profile = co_await adoptDeviceTimezone(std::move(me));
    if (session != sessionEpoch_) co_return;
    claimOutboxFor(profile.email);
    dayZone_ = profile.timezone;
    applySnapshot(std::move(today));
    set({.auth = AuthStatus::SignedIn, .profile = std::move(profile), .online = true});
  } catch (const client::NetworkError& failure) {
    engine::note("the boot", failure.cause());
    if (session != sessionEpoch_) co_return;
    // The profile stays as it was, so the retry boots again rather than flushing.
    set({.auth = AuthStatus::SignedIn, .online = false});
    scheduleRetry();
    co_return;
  } catch (const client::ApiError& failure) {
    engine::note("the boot", failure.what());
    if (session != sessionEpoch_) co_return;
    if (failure.status() == 401)
      set({.auth = AuthStatus::SignedOut});
    else
      set({.auth = AuthStatus::SignedIn, .error = failure.message()});
    co_return;
  } catch (const std::exception& failure) {
    engine::note("the boot", failure.what());
    if (session != sessionEpoch_) co_return;
    set({.auth = AuthStatus::SignedIn, .error = std::string(failure.what())});
    co_return;
  }
  co_await flush();
}

asio::awaitable<client::Profile> Tracker::adoptDeviceTimezone(client::Profile profile) {
  // Asked afresh: the user may have moved the PC to another zone since the program started.
  const std::string zone = deps_.deviceTimezone ? *deps_.deviceTimezone : systemTimezone();
  if (profile.timezone != "UTC" || zone.empty() || zone == "UTC") co_return profile;
  std::optional<client::Profile> updated;
  try {
    std::string name = zone;
    updated = co_await deps_.client->setTimezone(std::move(name));
  } catch (const std::exception& failure) {
    // The account stays on "UTC"; the next boot tries again.
    engine::note("setting the account's zone", failure.what());
  }
  co_return updated ? std::move(*updated) : std::move(profile);
}

asio::awaitable<void> Tracker::signIn(std::string email, std::string password) {
  set({.error = noError});
  try {
    // Before the new token exists, so that no flush can carry another account's punches
    // under it.
    claimOutboxFor(email);
  } catch (const std::exception& failure) {
    set({.error = std::string(failure.what())});
    throw;
  }
  try {
    co_await deps_.client->login(std::move(email), std::move(password));
  } catch (const client::ApiError& failure) {
    set({.error = failure.status() == 401 ? std::string(incorrectCredentials) : failure.message()});
    throw;
  } catch (const client::NetworkError&) {
    set({.error = std::string(cannotReach)});
    throw;
  } catch (const std::exception& failure) {
    set({.error = std::string(failure.what())});
    throw;
  }
  co_await boot();
}

asio::awaitable<void> Tracker::signOut() {
  // From here on, answers to what this session asked are dropped.
  ++sessionEpoch_;
  forgetKeptSnapshot();
  co_await deps_.client->logout();
  cancelRetry();
  set({.auth = AuthStatus::SignedOut, .profile = noProfile, .snapshot = noSnapshot});
}

void Tracker::authLost() {
  set({.auth = AuthStatus::SignedOut});
}

asio::awaitable<std::vector<core::Session>> Tracker::loadWeek() {
  const std::string zone = state_->profile ? state_->profile->timezone : std::string("UTC");
  const std::string today = core::localDate(now() + state_->offsetMs, zone);
  std::optional<std::string> from = core::weekStart(today);
  std::optional<std::string> to = today;
  std::vector<core::Session> week = co_await deps_.client->sessions(std::move(from), std::move(to));

  // The week shows the same current session, unsent punches included, as the day.
  std::optional<core::Session> current = view().session;
  if (!current) co_return week;
  auto same = std::find_if(week.begin(), week.end(),
                           [&](const core::Session& session) { return session.id == current->id; });
  if (same != week.end()) {
    current->workDate = same->workDate;
    *same = std::move(*current);
  } else {
    current->workDate = core::localDate(current->startedAt, zone);
    week.push_back(std::move(*current));
  }
  co_return week;
}

// Sets aside the punches of the outbox's previous owner and brings back those kept for
// this account. The writes are ordered so that a stop at any point leaves every punch in
// the outbox or set aside (possibly both, which the merge by id absorbs), and never in the
// outbox of the wrong account.
void Tracker::claimOutboxFor(std::string_view email) {
  if (!deps_.accountStore) return;
  const std::string account = normalizedAccount(email);
  if (account.empty()) return;
  OutboxOwnerRecord record(*deps_.accountStore);
  const std::optional<std::string> previous = record.owner();
  if (previous && *previous != account) {
    // The day on screen was the other account's; what it still has in flight is dropped.
    ++sessionEpoch_;
    forgetKeptSnapshot();
    if (state_->snapshot) set({.snapshot = noSnapshot, .offsetMs = 0});
  }
  if (previous && *previous != account && !state_->outbox.empty()) {
    record.addSetAside(*previous, state_->outbox);
    persist({});
  }
  if (previous != account) {
    record.setOwner(account);
    set({.refused = RefusedRecord(*deps_.accountStore).loadFor(account)});
  }
  std::vector<OutboxEntry> kept = record.setAsideFor(account);
  if (!kept.empty()) {
    persist(mergedById(state_->outbox, kept));
    record.removeSetAside(account);
  }
}

// --- Punches -------------------------------------------------------------------------

asio::awaitable<void> Tracker::start(bool confirmNewSession) {
  core::PunchOptions options;
  options.confirmNewSession = confirmNewSession;
  return command(PunchAction::Start, options);
}
asio::awaitable<void> Tracker::takeBreak() {
  return command(PunchAction::Break);
}
asio::awaitable<void> Tracker::resume() {
  return command(PunchAction::Resume);
}
asio::awaitable<void> Tracker::end() {
  return command(PunchAction::End);
}

asio::awaitable<void> Tracker::command(PunchAction action, core::PunchOptions options) {
  if (record(action, options)) co_await flush();
}

bool Tracker::record(PunchAction action, core::PunchOptions options) {
  // Nobody signed in: a punch would wait in the outbox of whoever signed in last and go out
  // in that account's name.
  if (state_->auth != AuthStatus::SignedIn) return false;
  if (!isAllowed(view().status, action, options.confirmNewSession)) return false;
  OutboxEntry entry;
  entry.id = deps_.uuid();
  entry.type = action;
  // The device's own clock: the batch carries the device clock too, and the service
  // corrects for the difference.
  entry.occurredAt = core::formatInstant(now());
  entry.confirmNewSession = action == PunchAction::Start && options.confirmNewSession;
  entry.status = OutboxStatus::Pending;
  entry.attempts = 0;
  std::vector<OutboxEntry> outbox = state_->outbox;
  outbox.push_back(std::move(entry));
  persist(std::move(outbox));
  return true;
}

bool Tracker::recordPast(const std::vector<core::PastPunch>& punches, std::string_view answerId) {
  if (punches.empty()) return false;
  const DayView day = view();
  // The service moves a punch that lies before the account's latest instant up to it; the
  // same rule here, over what this PC knows, shows the day as the service will hold it.
  std::optional<core::EpochMs> floor;
  if (day.session) floor = core::latestPunchIn(*day.session);
  for (const auto& entry : state_->outbox)
    if (entry.status == OutboxStatus::Pending)
      if (auto ms = core::parseInstant(entry.occurredAt))
        floor = std::max(floor.value_or(*ms), *ms);
  const core::EpochMs ceiling = now();

  WorkStatus status = day.status;
  std::vector<OutboxEntry> entries;
  for (std::size_t i = 0; i < punches.size(); ++i) {
    const core::PastPunch& punch = punches[i];
    const core::PunchOutcome outcome = core::applyPunch(status, punch.action);
    if (!outcome.ok) return false;
    status = outcome.status;
    const core::EpochMs atMs = std::min(std::max(punch.atMs, floor.value_or(punch.atMs)), ceiling);
    if (punch.action == PunchAction::Resume && !entries.empty() &&
        entries.back().type == PunchAction::Break && floor && atMs <= *floor)
      return false;  // the break would last no time at all
    floor = atMs;
    OutboxEntry entry;
    entry.id = idForRetryOf(std::string(answerId) + "/" + std::to_string(i));
    entry.type = punch.action;
    entry.occurredAt = core::formatInstant(atMs);
    entries.push_back(std::move(entry));
  }
  persist(mergedById(state_->outbox, entries));
  return true;
}

asio::awaitable<void> Tracker::punchPast(std::vector<core::PastPunch> punches,
                                         std::string answerId) {
  if (recordPast(punches, answerId)) co_await flush();
}

bool Tracker::isAllowed(WorkStatus status, PunchAction action, bool confirmNewSession) {
  return core::applyPunch(status, action, {.confirmNewSession = confirmNewSession}).ok;
}

// --- Synchronisation -----------------------------------------------------------------

asio::awaitable<void> Tracker::flush() {
  auto once = [this] { return flushOnce(); };
  co_await flushing_->run(std::move(once));
}

asio::awaitable<void> Tracker::flushOnce() {
  // Taken now: a punch recorded while this flush is out waits for the next one.
  const std::vector<OutboxEntry> pending = pendingOf(state_->outbox);
  // The punches' verdicts count whenever they arrive; the day in the answer only while the
  // session that asked for it lasts.
  const std::uint64_t session = sessionEpoch_;
  try {
    if (pending.empty()) {
      if (state_->auth == AuthStatus::SignedIn) {
        client::DaySnapshot today = co_await deps_.client->today();
        if (session == sessionEpoch_) applySnapshot(std::move(today));
      }
      set({.online = true});
      retries_ = 0;
      co_return;
    }
    for (std::size_t first = 0; first < pending.size(); first += maxSyncBatch) {
      const std::size_t last = std::min(pending.size(), first + maxSyncBatch);
      std::vector<client::SyncEvent> events;
      events.reserve(last - first);
      for (std::size_t i = first; i < last; ++i)
        events.push_back(
            {pending[i].id, pending[i].type, pending[i].occurredAt, pending[i].confirmNewSession});
      std::string deviceNow = core::formatInstant(now());
      std::optional<std::string> deviceId = deps_.deviceId;
      client::SyncResponse answer =
          co_await deps_.client->sync(std::move(events), std::move(deviceNow), std::move(deviceId));

      std::unordered_map<std::string, const client::SyncResult*> results;
      for (const auto& result : answer.results) results.emplace(result.clientEventId, &result);
      // From the outbox as it is now: punches recorded and conflicts settled while the
      // request was out survive its answer.
      std::vector<OutboxEntry> next;
      std::vector<std::string> settled;
      std::vector<RefusedPunch> refused;
      next.reserve(state_->outbox.size());
      for (const auto& entry : state_->outbox) {
        auto found = results.find(entry.id);
        if (found == results.end()) {
          next.push_back(entry);
        } else if (found->second->isConflict()) {
          OutboxEntry conflict = entry;
          conflict.status = OutboxStatus::Conflict;
          conflict.code = found->second->code;
          conflict.attempts += 1;
          next.push_back(std::move(conflict));
        } else {
          settled.push_back(entry.id);
          if (!found->second->isApplied()) refused.push_back({entry, found->second->code});
        }
      }
      // Kept for the user before the outbox lets them go: a refusal is never silent.
      if (!refused.empty()) noteRefused(refused);
      // The day that holds the settled punches is kept before the outbox lets them go, so
      // that no stop in between shows a day without them.
      const bool current = session == sessionEpoch_;
      if (current) keepSnapshot(answer.snapshot, std::move(settled));
      persist(std::move(next));
      if (current) showSnapshot(std::move(answer.snapshot));
    }
    set({.online = true, .error = noError});
    retries_ = 0;
    cancelRetry();
  } catch (const client::NetworkError& failure) {
    engine::note("the flush", failure.cause());
    flushReachedNobody();
  } catch (const client::ApiError& failure) {
    engine::note("the flush", failure.what());
    if (failure.status() == 401)
      set({.auth = AuthStatus::SignedOut});
    else
      flushFailed(failure.message());
  } catch (const std::exception& failure) {
    engine::note("the flush", failure.what());
    flushFailed(failure.what());
  }
}

void Tracker::flushReachedNobody() {
  std::vector<OutboxEntry> counted = state_->outbox;
  bool anyPending = false;
  for (auto& entry : counted) {
    if (entry.status != OutboxStatus::Pending) continue;
    entry.attempts += 1;
    anyPending = true;
  }
  TrackerStatePatch patch{.online = false};
  if (anyPending) {
    try {
      persist(std::move(counted));
    } catch (const std::exception& failure) {
      engine::note("counting the flush's attempts", failure.what());
      // The attempt count is only informative: the outbox stays as last saved, the state
      // still says the service is unreachable, and the retry goes ahead.
      patch.error = std::string(failure.what());
    }
  }
  set(std::move(patch));
  scheduleRetry();
}

void Tracker::flushFailed(const std::string& message) {
  set({.error = message});
  scheduleRetry();
}

void Tracker::applySnapshot(client::DaySnapshot snapshot) {
  keepSnapshot(snapshot, {});
  showSnapshot(std::move(snapshot));
}

void Tracker::showSnapshot(client::DaySnapshot snapshot) {
  snapshotIsKept_ = false;
  const std::int64_t offset = snapshot.serverNow() - now();
  auto conflict = conflictFor(state_->outbox, &snapshot);
  set({.snapshot = std::move(snapshot), .offsetMs = offset, .conflict = std::move(conflict)});
}

std::optional<StoredSnapshot> Tracker::keptSnapshot() const {
  if (!deps_.accountStore) return std::nullopt;
  const std::optional<std::string> owner = OutboxOwnerRecord(*deps_.accountStore).owner();
  if (!owner) return std::nullopt;
  return SnapshotRecord(*deps_.accountStore).loadFor(*owner);
}

void Tracker::keepSnapshot(const client::DaySnapshot& snapshot, std::vector<std::string> settled) {
  if (!deps_.accountStore) return;
  try {
    // The outbox's owner is the signed-in account: sign-in and boot claim it first.
    const std::optional<std::string> owner = OutboxOwnerRecord(*deps_.accountStore).owner();
    if (!owner) return;
    SnapshotRecord(*deps_.accountStore)
        .save({.account = *owner,
               .timezone = dayZone_,
               .offsetMs = snapshot.serverNow() - now(),
               .settled = std::move(settled),
               .snapshot = snapshot});
  } catch (const std::exception& failure) {
    // Only a copy: the service still holds the day, and the next answer writes it again.
    engine::note("keeping the day's copy", failure.what());
  }
}

void Tracker::forgetKeptSnapshot() {
  dayZone_.reset();
  if (!deps_.accountStore) return;
  try {
    SnapshotRecord(*deps_.accountStore).clear();
  } catch (const std::exception& failure) {
    // The record names its account, so no other account is shown it.
    engine::note("removing the day's copy", failure.what());
  }
}

void Tracker::persist(std::vector<OutboxEntry> outbox) {
  deps_.store->save(outbox);  // durable first; a failure leaves everything as it was
  const client::DaySnapshot* snapshot = state_->snapshot ? &*state_->snapshot : nullptr;
  auto conflict = conflictFor(outbox, snapshot);
  set({.outbox = std::move(outbox), .conflict = std::move(conflict)});
}

asio::awaitable<void> Tracker::heartbeat() {
  if (state_->auth != AuthStatus::SignedIn || !state_->online) co_return;
  const DayView day = view();
  if (day.pendingCount > 0) co_return;
  if (day.status != WorkStatus::Working && day.status != WorkStatus::OnBreak) co_return;
  try {
    std::string deviceNow = core::formatInstant(now());
    const std::uint64_t session = sessionEpoch_;
    client::HeartbeatResponse answer = co_await deps_.client->heartbeat(std::move(deviceNow));
    if (session == sessionEpoch_) applySnapshot(std::move(answer.snapshot));
  } catch (const std::exception& failure) {
    // A missed heartbeat changes nothing; the next flush or heartbeat refreshes the day.
    engine::note("the heartbeat", failure.what());
  }
}

// --- Conflict ------------------------------------------------------------------------

void Tracker::keepServerSession() {
  if (!state_->conflict) return;
  persist(without(state_->outbox, state_->conflict->event.id));
}

asio::awaitable<void> Tracker::askManagerToReview() {
  auto current = state_;
  if (!current->conflict || !current->snapshot || !current->snapshot->session()) co_return;
  const core::Session& session = *current->snapshot->session();
  const OutboxEntry event = current->conflict->event;

  client::CorrectionRequest request;
  request.sessionId = session.id;
  const std::string zone = current->profile ? current->profile->timezone : std::string("UTC");
  request.workDate = session.workDate.value_or(core::localDate(session.startedAt, zone));
  request.proposed.startedAt = event.occurredAt;
  request.proposed.endedAt = closedOrNull(session.endedAt);
  for (const auto& pause : session.breaks)
    request.proposed.breaks.push_back({pause.startedAt, closedOrNull(pause.endedAt)});
  request.reason = std::string(correctionReason);

  // The key is saved with the entry before the request goes out: should the service accept
  // the correction and the save that drops the entry then fail, asking again is recognised
  // as the same correction, not filed a second time.
  std::string key = event.correctionKey.value_or(std::string());
  if (key.empty()) {
    key = deps_.uuid();
    std::vector<OutboxEntry> outbox = state_->outbox;
    for (auto& entry : outbox)
      if (entry.id == event.id) entry.correctionKey = key;
    persist(std::move(outbox));
  }
  try {
    std::optional<std::string> sentKey = key;
    co_await deps_.client->createCorrection(std::move(request), std::move(sentKey));
  } catch (const client::ApiError& failure) {
    // The key is known already with another proposal (the service's session moved on since
    // the first request): that first request was filed, which is all this asks for.
    if (failure.status() != 409 || failure.code() != "IDEMPOTENCY_KEY_REUSED") throw;
    engine::note("asking for a review", failure.what());
  }
  persist(without(state_->outbox, event.id));
}

// --- Refused punches ------------------------------------------------------------------

void Tracker::noteRefused(const std::vector<RefusedPunch>& punches) {
  std::vector<RefusedPunch> all = mergedById(state_->refused, punches);
  saveRefused(all);
  set({.refused = std::move(all)});
}

void Tracker::saveRefused(const std::vector<RefusedPunch>& punches) {
  if (!deps_.accountStore) return;
  const std::optional<std::string> owner = OutboxOwnerRecord(*deps_.accountStore).owner();
  if (owner) RefusedRecord(*deps_.accountStore).saveFor(*owner, punches);
}

void Tracker::acknowledgeRefused() {
  if (state_->refused.empty()) return;
  saveRefused({});
  set({.refused = std::vector<RefusedPunch>{}});
}

bool Tracker::canRecordRefusedAsSession() const {
  return canRecordAsSession(state_->refused, view().status);
}

asio::awaitable<void> Tracker::recordRefusedAsSession() {
  if (state_->auth != AuthStatus::SignedIn || !canRecordRefusedAsSession()) co_return;
  const std::vector<RefusedPunch> chain = newSessionChain(state_->refused);
  std::vector<OutboxEntry> again;
  for (const auto& refused : chain) {
    OutboxEntry entry;
    entry.id = idForRetryOf(refused.punch.id);
    entry.type = refused.punch.type;
    entry.occurredAt = refused.punch.occurredAt;
    entry.confirmNewSession = entry.type == PunchAction::Start;
    again.push_back(std::move(entry));
  }
  persist(mergedById(state_->outbox, again));  // durable first; a failure changes nothing

  std::vector<RefusedPunch> rest;
  for (const auto& refused : state_->refused)
    if (std::none_of(chain.begin(), chain.end(),
                     [&](const RefusedPunch& taken) { return taken.punch.id == refused.punch.id; }))
      rest.push_back(refused);
  try {
    saveRefused(rest);
  } catch (const std::exception& failure) {
    // Shown again after a restart at worst; recording it again then sends the same ids.
    engine::note("keeping the refused punches", failure.what());
  }
  set({.refused = std::move(rest)});
  co_await flush();
}

// --- Retries -------------------------------------------------------------------------

void Tracker::scheduleRetry() {
  if (retryWaiting_) return;
  const std::int64_t delay =
      retryDelaysMs[std::min<std::size_t>(retries_, retryDelaysMs.size() - 1)];
  ++retries_;
  retryWaiting_ = true;
  retry_.start(executor_, "the retry of the sync", retryAfter(delay));
}

asio::awaitable<void> Tracker::retryAfter(std::int64_t delayMs) {
  co_await deps_.sleep(std::chrono::milliseconds(delayMs));
  retryWaiting_ = false;
  if (state_->auth == AuthStatus::SignedOut) co_return;
  if (state_->profile)
    co_await flush();
  else
    co_await boot();
}

void Tracker::cancelRetry() {
  if (!retryWaiting_) return;
  retryWaiting_ = false;
  retry_.stop();
}

void Tracker::notifyOnline() {
  cancelRetry();
  retries_ = 0;
  syncInBackground();
}

void Tracker::syncInBackground() {
  if (state_->profile)
    engine::spawnDetached(executor_, "the sync", flush());
  else
    engine::spawnDetached(executor_, "the boot", boot());
}

}  // namespace zelk::tracker
