#include "service/sync.h"

#include "service/auth.h"
#include "service/day.h"

#include <algorithm>

namespace zelk::service {

namespace {

Verdict ignoredWith(std::string_view code) {
  return Verdict{std::string(syncResult::ignored), std::string(code)};
}

// Punches inside a session never go back before its latest recorded instant, so that no
// break or session gets a negative length from events that arrive out of order.
EpochMs notBeforeLastMark(const SessionRecord& s, EpochMs at) {
  EpochMs last = s.startedAt;
  for (const auto& b : s.breaks) last = std::max({last, b.startedAt, b.endedAt.value_or(b.startedAt)});
  return std::max(last, at);
}

Verdict applyOne(Store& store, const User& user, const std::optional<std::string>& deviceId,
                 const SyncEventInput& event, EpochMs serverNow) {
  const EpochMs at = std::min(event.occurredAt, serverNow);
  const std::string workDate = localDate(at, user.timezone);
  DayState day = dayState(store, user.id, workDate);
  const Verdict applied{std::string(syncResult::applied), std::nullopt};

  if (event.type == "start") {
    if (day.status == DayStatus::Working || day.status == DayStatus::OnBreak) {
      if (day.session->deviceId != deviceId)
        return Verdict{std::string(syncResult::conflict), std::string(syncCode::openOnOtherDevice)};
      return ignoredWith("ALREADY_STARTED");
    }
    if (day.status == DayStatus::Finished && !event.confirmNewSession) return ignoredWith("CONFIRM_REQUIRED");
    SessionRecord session;
    session.id = newUuid();
    session.userId = user.id;
    session.deviceId = deviceId;
    session.workDate = workDate;
    session.startedAt = at;
    store.insertSession(session);
    return applied;
  }
  if (event.type == "break") {
    if (day.status != DayStatus::Working) return ignoredWith("NOT_WORKING");
    store.startBreak(day.session->id, notBeforeLastMark(*day.session, at));
    return applied;
  }
  if (event.type == "resume") {
    if (day.status != DayStatus::OnBreak) return ignoredWith("NOT_ON_BREAK");
    store.endOpenBreaks(day.session->id, notBeforeLastMark(*day.session, at));
    return applied;
  }
  // "end", while working or on a break: an open break ends with the session.
  if (day.status != DayStatus::Working && day.status != DayStatus::OnBreak) return ignoredWith("NOT_WORKING");
  EpochMs endAt = notBeforeLastMark(*day.session, at);
  store.endOpenBreaks(day.session->id, endAt);
  store.endSession(day.session->id, endAt);
  return applied;
}

}  // namespace

std::vector<EventVerdict> applySync(Store& store, const User& user, const SyncRequest& request,
                                    EpochMs serverNow) {
  std::vector<EventVerdict> verdicts;
  verdicts.reserve(request.events.size());
  std::optional<std::string> deviceId;
  if (request.deviceId) deviceId = lowerCase(*request.deviceId);
  Store::Transaction tx(store);
  for (const auto& event : request.events) {
    // The answer still echoes the id as it was sent.
    const std::string key = lowerCase(event.clientEventId);
    if (auto earlier = store.findVerdict(user.id, key)) {
      verdicts.push_back({event.clientEventId, *earlier});
      continue;
    }
    Verdict verdict = applyOne(store, user, deviceId, event, serverNow);
    store.recordVerdict(user.id, key, verdict, serverNow);
    verdicts.push_back({event.clientEventId, std::move(verdict)});
  }
  tx.commit();
  return verdicts;
}

}  // namespace zelk::service
