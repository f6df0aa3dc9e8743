/*
 * Builds input for view tests from ISO texts: instants, sessions, day views and outbox entries. A
 * test makes a session first and hands it to `day` with a "now", which fixes the totals at that
 * moment.
 */
#pragma once

// Days to render: sessions written as ISO texts and the projected day made from them with
// the real session arithmetic.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/instant.h"
#include "core/session.h"
#include "core/work_status.h"
#include "tracker/day_view.h"
#include "tracker/outbox.h"

namespace zelk::ui::testing {

inline core::EpochMs ms(const char* iso) {
  auto parsed = core::parseInstant(iso);
  // A mistyped instant throws with the text itself as its message, so the failing test names the
  // culprit.
  if (!parsed) throw std::invalid_argument(iso);
  return *parsed;
}

inline core::Session session(std::string start, std::optional<std::string> end = std::nullopt,
                             std::vector<core::BreakInterval> breaks = {}, std::string id = "s1") {
  // The texts are stored unparsed, so a bad one shows up later, when `day` computes the totals.
  core::Session s;
  s.id = std::move(id);
  s.startedAt = std::move(start);
  s.endedAt = std::move(end);
  s.breaks = std::move(breaks);
  return s;
}

inline tracker::DayView day(core::WorkStatus status, std::optional<core::Session> current,
                            const char* now, int pendingCount = 0) {
  tracker::DayView view;
  view.status = status;
  // The totals must be taken before `current` is moved from on the next line. Without a session
  // they keep their defaults.
  if (current) view.totals = core::sessionTotals(*current, core::Instant(ms(now)));
  view.session = std::move(current);
  view.pendingCount = pendingCount;
  return view;
}

inline tracker::OutboxEntry pending(std::string id, core::PunchAction type, std::string at) {
  // The status keeps its default; a test that needs another one sets it on the returned entry.
  tracker::OutboxEntry entry;
  entry.id = std::move(id);
  entry.type = type;
  entry.occurredAt = std::move(at);
  return entry;
}

}  // namespace zelk::ui::testing
