#pragma once
// The tracker's observable state: one immutable record per change. A record that has been
// handed out is never modified, so a reader tells a change by comparing pointers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/records.h"
#include "tracker/outbox.h"
#include "tracker/refused_punches.h"

namespace zelk::tracker {

enum class AuthStatus { Loading, SignedIn, SignedOut };  // "loading", "signed_in", "signed_out"

std::string_view toString(AuthStatus status);

// The start punch that clashed with a session the service already holds, for the user to
// settle; with the service's session when a snapshot shows one.
struct ConflictInfo {
  OutboxEntry event;
  std::optional<std::string> serverStartedAt;
  std::optional<std::string> serverSessionId;

  bool operator==(const ConflictInfo&) const = default;
};

struct TrackerState {
  AuthStatus auth = AuthStatus::Loading;  // "loading" only until the first boot decided
  std::optional<client::Profile> profile;
  std::optional<client::DaySnapshot> snapshot;  // the service's last word on today
  std::vector<OutboxEntry> outbox;              // punches not yet settled with the service
  bool online = true;         // false after a boot or flush could not reach the service
  std::int64_t offsetMs = 0;  // service clock minus device clock, at the last snapshot
  std::optional<ConflictInfo> conflict;
  std::optional<std::string> error;  // the last failure's text
  // Punches the service settled without recording them, until the user has seen them.
  std::vector<RefusedPunch> refused;
};

// A partial record for Tracker::set: every field given replaces the current one. Fields that
// may be null take an optional of their own, so "set to null" (`.profile = noProfile`) differs
// from "leave as it is" (not given).
struct TrackerStatePatch {
  std::optional<AuthStatus> auth = std::nullopt;
  std::optional<std::optional<client::Profile>> profile = std::nullopt;
  std::optional<std::optional<client::DaySnapshot>> snapshot = std::nullopt;
  std::optional<std::vector<OutboxEntry>> outbox = std::nullopt;
  std::optional<bool> online = std::nullopt;
  std::optional<std::int64_t> offsetMs = std::nullopt;
  std::optional<std::optional<ConflictInfo>> conflict = std::nullopt;
  std::optional<std::optional<std::string>> error = std::nullopt;
  std::optional<std::vector<RefusedPunch>> refused = std::nullopt;
};

inline const std::optional<client::Profile> noProfile;
inline const std::optional<client::DaySnapshot> noSnapshot;
inline const std::optional<std::string> noError;

// A new record: `current` with the patch's fields overwritten.
TrackerState patched(const TrackerState& current, TrackerStatePatch patch);

// The first start entry, in outbox order, that the service refused as a conflict, with the
// snapshot's session (when there is one) as the service's side of it. Conflicts on other
// punches are never surfaced: those entries only wait in the outbox.
std::optional<ConflictInfo> conflictFor(const std::vector<OutboxEntry>& outbox,
                                        const client::DaySnapshot* snapshot);

}  // namespace zelk::tracker
