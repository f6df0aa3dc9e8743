/*
 * Turns a batch of punches into stored sessions, breaks and one verdict per event. applySync opens
 * the transaction, then builds an Account, which reads the user's open session and latest instant
 * once. An event whose id already has a verdict gets that one back; otherwise Account::apply
 * checks the punch against its copy of the state, writes the change and updates the copy. The copy
 * stays right only while nothing else changes this user's sessions, hence the transaction around
 * the whole batch.
 */
#include "service/sync.h"

#include "service/auth.h"

#include <algorithm>

namespace zelk::service {

namespace {

Verdict ignoredWith(std::string_view code) {
  return Verdict{std::string(syncResult::ignored), std::string(code)};
}

// The account as the batch has left it so far: read once, then kept up to date by every
// event applied, so that an event costs a few indexed statements whatever the day holds.
class Account {
 public:
  Account(Store& store, const User& user, std::optional<std::string> deviceId, EpochMs serverNow)
      : store_(store),
        user_(user),
        deviceId_(std::move(deviceId)),
        serverNow_(serverNow),
        open_(store.openSessionHead(user.id)),
        lastMark_(store.latestEnd(user.id).value_or(0)) {
    // The open session may have marks later than the last ended one, so the later of the two is
    // the floor for new punches.
    if (open_) lastMark_ = std::max(lastMark_, open_->lastMark);
  }

  Verdict apply(const SyncEventInput& event) {
    EpochMs at = std::min(event.occurredAt, serverNow_);
    // Tested before the raise to lastMark_, which would make an ancient punch look recent. 24LL
    // keeps the product in 64 bits: 90 days are 7,776,000,000 ms, too many for a 32-bit int.
    if (at < serverNow_ - maxPunchAgeDays * 24LL * 3600 * 1000)
      return ignoredWith(syncCode::outOfRange);
    // With a last mark of 10:00, a break stamped 09:55 is stored at 10:00.
    at = std::max(at, lastMark_);
    if (event.type == "start") return start(event, at);
    if (event.type == "break") {
      if (!open_ || open_->onBreak) return ignoredWith("NOT_WORKING");
      if (open_->breakCount >= maxBreaksPerSession) return ignoredWith(syncCode::tooManyBreaks);
      store_.startBreak(open_->id, at);
      ++open_->breakCount;
      open_->onBreak = true;
    } else if (event.type == "resume") {
      if (!open_ || !open_->onBreak) return ignoredWith("NOT_ON_BREAK");
      store_.endOpenBreaks(open_->id, at);
      open_->onBreak = false;
    } else {  // "end", while working or on a break: an open break ends with the session
      if (!open_) return ignoredWith("NOT_WORKING");
      if (open_->onBreak) store_.endOpenBreaks(open_->id, at);
      store_.endSession(open_->id, at);
      open_.reset();
    }
    // Refused punches have returned by now, so they never move the floor.
    lastMark_ = at;
    return applied();
  }

 private:
  static Verdict applied() { return Verdict{std::string(syncResult::applied), std::nullopt}; }

  Verdict start(const SyncEventInput& event, EpochMs at) {
    if (open_) {
      // Two absent device ids count as equal; one absent and one present is a conflict.
      if (open_->deviceId != deviceId_)
        return Verdict{std::string(syncResult::conflict), std::string(syncCode::openOnOtherDevice)};
      return ignoredWith("ALREADY_STARTED");
    }
    const std::string workDate = localDate(at, user_.timezone);
    if (!event.confirmNewSession && store_.hasSessionOn(user_.id, workDate))
      return ignoredWith("CONFIRM_REQUIRED");
    SessionRecord session;
    session.id = newUuid();
    session.userId = user_.id;
    session.deviceId = deviceId_;
    session.workDate = workDate;
    session.startedAt = at;
    store_.insertSession(session);
    open_ = OpenSessionHead{session.id, deviceId_, at, 0, false};
    lastMark_ = at;
    return applied();
  }

  Store& store_;
  const User& user_;
  std::optional<std::string> deviceId_;
  EpochMs serverNow_;
  std::optional<OpenSessionHead> open_;
  EpochMs lastMark_;
};

}  // namespace

std::vector<EventVerdict> applySync(Store& store, const User& user, const SyncRequest& request,
                                    EpochMs serverNow) {
  std::vector<EventVerdict> verdicts;
  verdicts.reserve(request.events.size());
  std::optional<std::string> deviceId;
  if (request.deviceId) deviceId = lowerCase(*request.deviceId);
  Store::Transaction tx(store);
  Account account(store, user, deviceId, serverNow);
  for (const auto& event : request.events) {
    // The answer still echoes the id as it was sent.
    const std::string key = lowerCase(event.clientEventId);
    // Repeats within one batch are caught too, as each verdict is recorded before the next event.
    // Refusals are kept as well, so a start answered CONFIRM_REQUIRED needs a new id when
    // confirmed.
    if (auto earlier = store.findVerdict(user.id, key)) {
      verdicts.push_back({event.clientEventId, *earlier});
      continue;
    }
    Verdict verdict = account.apply(event);
    store.recordVerdict(user.id, key, verdict, serverNow);
    verdicts.push_back({event.clientEventId, std::move(verdict)});
  }
  tx.commit();
  return verdicts;
}

}  // namespace zelk::service
