#pragma once
// Applying a batch of punches. Each event's first verdict is kept by its clientEventId, so an
// event sent again (its answer lost on the way) gets that verdict again and changes nothing.
#include "service/store.h"
#include "service/validation.h"

#include <string_view>
#include <vector>

namespace zelk::service {

namespace syncResult {
constexpr std::string_view applied = "applied";
// settled without effect: the day's status does not allow the punch; `code` says why
constexpr std::string_view ignored = "ignored";
// not applied: a start while a session from another device is open
constexpr std::string_view conflict = "conflict";
}  // namespace syncResult

namespace syncCode {
constexpr std::string_view openOnOtherDevice = "SESSION_OPEN_ON_OTHER_DEVICE";
// ignored: the punch lies further back than the service takes punches (a wrong device clock)
constexpr std::string_view outOfRange = "OUT_OF_RANGE";
// ignored: the session already has as many breaks as the service keeps for one session
constexpr std::string_view tooManyBreaks = "TOO_MANY_BREAKS";
}  // namespace syncCode

// A real day has a handful of breaks; the cap keeps every snapshot and every batch small
// (about 70 KiB of breaks at the most) however many punches a device piles up.
constexpr int maxBreaksPerSession = 1000;
// Punches older than this are refused rather than stored: no outbox waits that long, but a
// device clock set to another year would otherwise open a session there.
constexpr int maxPunchAgeDays = 90;

struct EventVerdict {
  std::string clientEventId;
  Verdict verdict;
};

// Applies the events in order in one transaction. An event whose occurredAt lies after
// `serverNow` is taken as happening at `serverNow`: a punch cannot have been made after the
// service received it, and a device clock running ahead must not push sessions into the future.
// Nor does a punch go back before the account's latest recorded instant, so that no session or
// break overlaps another or gets a negative length from events that arrive out of order.
std::vector<EventVerdict> applySync(Store& store, const User& user, const SyncRequest& request,
                                    EpochMs serverNow);

}  // namespace zelk::service
