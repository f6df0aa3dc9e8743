#pragma once

// Small helpers the day views share: the zone they format in and the figures they read
// from the projected day.

#include <cstdint>
#include <optional>
#include <string>

#include "core/zone.h"
#include "tracker/day_view.h"

namespace zelk::ui {

// The profile's zone name; none means the device's zone.
using Zone = std::optional<std::string>;

inline core::ZoneName zoneName(const Zone& tz) {
  if (!tz) return std::nullopt;
  return core::ZoneName(*tz);
}

inline std::int64_t workingSeconds(const tracker::DayView& view) {
  return view.totals ? view.totals->workingSeconds : 0;
}

inline std::int64_t breakSeconds(const tracker::DayView& view) {
  return view.totals ? view.totals->breakSeconds : 0;
}

inline int breakCount(const tracker::DayView& view) {
  return view.session ? static_cast<int>(view.session->breaks.size()) : 0;
}

// The whole day's figures where a finished day held more than one session, so that the last
// session's own figures do not read as the day's (ui/earlier_sessions.h).
struct DayTotals {
  int sessions = 0;
  std::int64_t workingSeconds = 0;
  bool operator==(const DayTotals&) const = default;
};

// The session's start, or empty text without a session.
inline std::string sessionStart(const tracker::DayView& view) {
  return view.session ? view.session->startedAt : std::string{};
}

}  // namespace zelk::ui
