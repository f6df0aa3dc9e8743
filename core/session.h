#pragma once
// Sessions and breaks as the service sends them, and the arithmetic on them: how long a
// session and its breaks have lasted as of an instant, and its timeline of work and break
// stretches.
//
// Instants that cannot be read are treated as missing: a session or break without a
// readable start contributes nothing, and an end that cannot be read counts as open.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/instant.h"

namespace zelk::core {

struct BreakInterval {
  std::string startedAt;
  std::optional<std::string> endedAt;  // open while absent or empty
};

struct Session {
  std::string id;                       // service UUID, or "local-" + outbox entry id
  std::optional<std::string> workDate;  // YYYY-MM-DD; absent on sessions built locally
  std::string startedAt;
  std::optional<std::string> endedAt;  // open while absent or empty
  std::vector<BreakInterval> breaks;   // in the order received, not necessarily sorted
};

// An end value that is null, absent or empty text means "still running".
bool isOpen(const std::optional<std::string>& end);

// No session or break lasts a month: a longer span from its start to where it is measured
// can only come from a clock that was wrong when a punch was made (a start stamped in 1970
// or in year 1), so it is measured as no time at all rather than shown as a timer of
// millions of hours. A month keeps every real session, a forgotten one included.
inline constexpr EpochMs longestPlausibleSpanMs = EpochMs{31} * 24 * 60 * 60 * 1000;
bool isPlausibleSpan(EpochMs from, EpochMs to);

struct SessionTotals {
  std::int64_t totalSeconds = 0;
  std::int64_t breakSeconds = 0;    // overlapping breaks count twice, capped at the total
  std::int64_t workingSeconds = 0;  // floored on its own: may be one below total - break
  std::string asOf;                 // the instant as given
};

// A session whose span is not plausible (see above) has all totals zero.
SessionTotals sessionTotals(const Session& session, const Instant& asOf);

// The same totals in milliseconds, before they are floored to seconds: a running figure
// turns to its next second when its milliseconds reach the next multiple of 1000.
struct SessionMs {
  EpochMs total = 0;
  EpochMs breaks = 0;
  EpochMs working = 0;
};
SessionMs sessionMs(const Session& session, EpochMs asOf);

struct TimeSegment {
  std::string kind;                // "work" or "break"
  std::string start;               // UTC, milliseconds, "Z"
  std::optional<std::string> end;  // absent while the stretch is running
  std::int64_t seconds = 0;
};

inline constexpr std::string_view workSegment = "work";
inline constexpr std::string_view breakSegment = "break";

// The session's stretches in time order. Overlapping breaks are merged along the way (the
// later one starts where the earlier ended), so break stretches can add up to less than
// the totals' breakSeconds. A session whose span is not plausible has no stretches.
std::vector<TimeSegment> sessionSegments(const Session& session, const Instant& asOf);

}  // namespace zelk::core
