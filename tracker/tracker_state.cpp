/*
 * Builds the next state record from the current one and a patch, and picks out of the outbox the
 * conflict the user has to settle. The functions keep no state and leave the record or outbox they
 * read untouched.
 */
#include "tracker/tracker_state.h"

#include <algorithm>

namespace zelk::tracker {

std::string_view toString(AuthStatus status) {
  switch (status) {
    case AuthStatus::Loading:
      return "loading";
    case AuthStatus::SignedIn:
      return "signed_in";
    case AuthStatus::SignedOut:
      return "signed_out";
  }
  // Reached only by a value outside the enumeration, which reads as still loading.
  return "loading";
}

TrackerState patched(const TrackerState& current, TrackerStatePatch patch) {
  TrackerState next = current;
  if (patch.auth) next.auth = *patch.auth;
  if (patch.profile) next.profile = std::move(*patch.profile);
  if (patch.snapshot) next.snapshot = std::move(*patch.snapshot);
  if (patch.outbox) next.outbox = std::move(*patch.outbox);
  if (patch.online) next.online = *patch.online;
  if (patch.offsetMs) next.offsetMs = *patch.offsetMs;
  if (patch.conflict) next.conflict = std::move(*patch.conflict);
  // The test looks at the outer optional only, so a patch given noError passes it and clears the
  // text.
  if (patch.error) next.error = std::move(*patch.error);
  if (patch.refused) next.refused = std::move(*patch.refused);
  return next;
}

std::optional<ConflictInfo> conflictFor(const std::vector<OutboxEntry>& outbox,
                                        const client::DaySnapshot* snapshot) {
  auto found = std::find_if(outbox.begin(), outbox.end(), [](const OutboxEntry& entry) {
    return entry.status == OutboxStatus::Conflict && entry.type == core::PunchAction::Start;
  });
  if (found == outbox.end()) return std::nullopt;
  // The conflict is reported even without a snapshot or an open session; the service's side then
  // stays empty.
  ConflictInfo info{*found, std::nullopt, std::nullopt};
  if (snapshot && snapshot->session()) {
    info.serverStartedAt = snapshot->session()->startedAt;
    info.serverSessionId = snapshot->session()->id;
  }
  return info;
}

}  // namespace zelk::tracker
