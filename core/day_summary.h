#pragma once
// Sessions gathered into the days they belong to.

#include <cstdint>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/zone.h"

namespace zelk::core {

struct DaySummary {
  std::string date;  // YYYY-MM-DD
  std::int64_t workingSeconds = 0;
  std::int64_t breakSeconds = 0;
  int sessions = 0;
  std::vector<TimeSegment> segments;  // session after session, in order of start
};

// Newest date first. A session belongs to its workDate, or, when it has none, to the local
// date of its start in the zone. A session with neither a work date nor a readable start
// has no day and no duration, and is left out.
std::vector<DaySummary> groupByWorkDate(const std::vector<Session>& sessions, ZoneName zone,
                                        const Instant& asOf);

}  // namespace zelk::core
