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
}  // namespace syncCode

struct EventVerdict {
  std::string clientEventId;
  Verdict verdict;
};

// Applies the events in order in one transaction. An event whose occurredAt lies after
// `serverNow` is taken as happening at `serverNow`: a punch cannot have been made after the
// service received it, and a device clock running ahead must not push sessions into the future.
std::vector<EventVerdict> applySync(Store& store, const User& user, const SyncRequest& request,
                                    EpochMs serverNow);

}  // namespace zelk::service
