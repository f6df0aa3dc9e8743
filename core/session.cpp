/*
 * Measures a session up to its end or the asked instant, whichever is earlier, in two ways that
 * share that end and the same plausibility test. The totals add up the breaks clipped to the
 * session, then floor milliseconds to seconds. The timeline sorts its breaks first and walks a
 * cursor forward, so that no stretch overlaps another.
 */
#include "core/session.h"

#include <algorithm>

namespace zelk::core {
namespace {

std::optional<EpochMs> endOf(const std::optional<std::string>& end) {
  if (isOpen(end)) return std::nullopt;
  return parseInstant(*end);
}

// Where measuring stops: the session's end, but never later than asOf.
EpochMs effectiveEnd(const Session& session, EpochMs asOf) {
  return std::min(endOf(session.endedAt).value_or(asOf), asOf);
}

struct ReadBreak {
  EpochMs start;
  std::optional<EpochMs> end;
};

}  // namespace

bool isOpen(const std::optional<std::string>& end) {
  return !end || end->empty();
}

bool isPlausibleSpan(EpochMs from, EpochMs to) {
  return to - from <= longestPlausibleSpanMs;
}

SessionMs sessionMs(const Session& session, EpochMs now) {
  std::optional<EpochMs> start = parseInstant(session.startedAt);
  if (!start) return {};
  const EpochMs end = effectiveEnd(session, now);
  if (!isPlausibleSpan(*start, end)) return {};
  // A session that starts after now passes the plausibility test with a negative span, so it is
  // raised to zero here.
  const EpochMs total = std::max<EpochMs>(end - *start, 0);
  EpochMs breaks = 0;
  for (const BreakInterval& b : session.breaks) {
    std::optional<EpochMs> bStart = parseInstant(b.startedAt);
    if (!bStart) continue;
    EpochMs from = std::max(*bStart, *start);
    // An open break runs to now, but one left open in a closed session stops at the session's end.
    EpochMs to = std::min(endOf(b.endedAt).value_or(now), end);
    if (to > from) breaks += to - from;
  }
  breaks = std::min(breaks, total);
  return {total, breaks, total - breaks};
}

SessionTotals sessionTotals(const Session& session, const Instant& asOf) {
  SessionTotals totals;
  totals.asOf = asOf.text();
  std::optional<EpochMs> now = asOf.ms();
  if (!now) return totals;
  const SessionMs ms = sessionMs(session, *now);
  // Each figure is floored alone: 10500 ms with 3600 ms of breaks gives 10, 3 and 6 seconds.
  totals.totalSeconds = ms.total / 1000;
  totals.breakSeconds = ms.breaks / 1000;
  totals.workingSeconds = ms.working / 1000;
  return totals;
}

std::vector<TimeSegment> sessionSegments(const Session& session, const Instant& asOf) {
  std::vector<TimeSegment> out;
  std::optional<EpochMs> now = asOf.ms();
  std::optional<EpochMs> start = parseInstant(session.startedAt);
  if (!now || !start) return out;
  const EpochMs end = effectiveEnd(session, *now);
  if (!isPlausibleSpan(*start, end)) return out;

  auto emit = [&out](std::string_view kind, EpochMs a, EpochMs b, bool running) {
    if (b <= a) return;
    TimeSegment segment{std::string(kind), formatInstant(a), std::nullopt, (b - a) / 1000};
    if (!running) segment.end = formatInstant(b);
    out.push_back(std::move(segment));
  };

  std::vector<ReadBreak> breaks;
  breaks.reserve(session.breaks.size());
  for (const BreakInterval& b : session.breaks) {
    if (std::optional<EpochMs> bStart = parseInstant(b.startedAt))
      breaks.push_back({*bStart, endOf(b.endedAt)});
  }
  std::stable_sort(breaks.begin(), breaks.end(),
                   [](const ReadBreak& l, const ReadBreak& r) { return l.start < r.start; });

  EpochMs cursor = *start;
  for (const ReadBreak& b : breaks) {
    // Clipping to the cursor cuts overlaps: breaks 09:00-09:30 and 09:20-09:40 come out as
    // 09:00-09:30 and 09:30-09:40.
    EpochMs from = std::max(b.start, cursor);
    EpochMs to = std::min(b.end.value_or(end), end);
    // The breaks are sorted and the cursor does not move back, so the later ones cannot start
    // before the end either.
    if (from >= end) break;
    emit(workSegment, cursor, from, false);
    emit(breakSegment, from, to, !b.end);
    // A break lying inside an earlier one ends before the cursor, which must not go back or that
    // time would be emitted twice.
    cursor = std::max(cursor, to);
  }
  emit(workSegment, cursor, end, !endOf(session.endedAt));
  return out;
}

}  // namespace zelk::core
