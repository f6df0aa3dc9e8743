/*
 * Buckets sessions by day in an ordered map, then sorts each bucket by start and folds its totals
 * and segments into one summary. The same asOf goes to both calculations, so a day's figures and
 * its segments describe one moment.
 */
#include "core/day_summary.h"

#include <algorithm>
#include <functional>
#include <map>

#include "core/calendar.h"

namespace zelk::core {

std::vector<DaySummary> groupByWorkDate(const std::vector<Session>& sessions, ZoneName zone,
                                        const Instant& asOf) {
  struct Placed {
    std::optional<EpochMs> start;
    const Session* session;
  };
  // Keys in YYYY-MM-DD form sort as text just as they do as dates, so descending order puts the
  // newest day first.
  std::map<std::string, std::vector<Placed>, std::greater<>> byDate;
  for (const Session& session : sessions) {
    std::string key = session.workDate && !session.workDate->empty()
                          ? *session.workDate
                          : localDate(Instant(session.startedAt), zone);
    if (key.empty()) continue;
    // The pointer refers into the caller's vector, which must not change while the buckets are in
    // use.
    byDate[key].push_back({parseInstant(session.startedAt), &session});
  }

  std::vector<DaySummary> days;
  days.reserve(byDate.size());
  for (auto& [date, placed] : byDate) {
    // An empty start compares less than any time, so unreadable starts come first; equal starts
    // keep their input order.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& l, const Placed& r) { return l.start < r.start; });
    DaySummary day{date, 0, 0, static_cast<int>(placed.size()), {}};
    for (const Placed& p : placed) {
      SessionTotals totals = sessionTotals(*p.session, asOf);
      day.workingSeconds += totals.workingSeconds;
      day.breakSeconds += totals.breakSeconds;
      std::vector<TimeSegment> segments = sessionSegments(*p.session, asOf);
      day.segments.insert(day.segments.end(), std::make_move_iterator(segments.begin()),
                          std::make_move_iterator(segments.end()));
    }
    days.push_back(std::move(day));
  }
  return days;
}

}  // namespace zelk::core
