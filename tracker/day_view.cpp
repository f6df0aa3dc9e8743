/*
 * Replays pending punches over a copy of the last snapshot's session. projectDayView asks
 * applyPunch about each one, and only an accepted punch changes the status and the copied session.
 * FirstOpenBreak remembers which break the next resume or end closes, so it has to be advanced
 * after a change to the breaks and reset when a new session replaces the old one. The totals come
 * last, from the finished session.
 */
#include "tracker/day_view.h"

#include "client/records.h"

namespace zelk::tracker {
namespace {

// The first break that has no end yet, or `breaks.size()` when there is none.
//
// Breaks only ever close or are appended open, so the first open one never moves back:
// keeping its index makes every replayed "resume" and "end" constant time.
class FirstOpenBreak {
 public:
  explicit FirstOpenBreak(const std::vector<core::BreakInterval>& breaks) { advance(breaks); }

  std::size_t index() const { return index_; }
  // Walks on from the current index. With one closed and one open break it stops at 1; once that
  // one is closed too, it goes to 2, the size, which means none is open.
  void advance(const std::vector<core::BreakInterval>& breaks) {
    while (index_ < breaks.size() && !core::isOpen(breaks[index_].endedAt)) ++index_;
  }
  void reset() { index_ = 0; }

 private:
  std::size_t index_ = 0;
};

// Copies the session so that the replay can change it without touching the snapshot. workDate is
// deliberately not carried over.
std::optional<core::Session> currentSession(const client::DaySnapshot* snapshot) {
  if (snapshot == nullptr || !snapshot->session()) return std::nullopt;
  const core::Session& from = *snapshot->session();
  core::Session session;
  session.id = from.id;
  session.startedAt = from.startedAt;
  session.endedAt = from.endedAt;
  session.breaks.reserve(from.breaks.size());
  for (const core::BreakInterval& interval : from.breaks)
    session.breaks.push_back({interval.startedAt, interval.endedAt});
  return session;
}

}  // namespace

DayView projectDayView(const client::DaySnapshot* snapshot, const std::vector<OutboxEntry>& outbox,
                       core::EpochMs nowMs) {
  DayView view;
  view.status = snapshot != nullptr ? snapshot->status() : core::WorkStatus::NotStarted;
  view.session = currentSession(snapshot);
  // The temporary empty list may die here, since only an index is kept and no reference.
  FirstOpenBreak open(view.session ? view.session->breaks : std::vector<core::BreakInterval>{});

  for (const OutboxEntry& entry : outbox) {
    if (entry.status != OutboxStatus::Pending) continue;
    // Counted before the status machine is asked, so a refused punch still counts while it waits
    // in the outbox.
    ++view.pendingCount;

    const core::PunchOutcome outcome =
        core::applyPunch(view.status, entry.type, {.confirmNewSession = entry.confirmNewSession});
    if (!outcome.ok) continue;
    view.status = outcome.status;

    if (entry.type == core::PunchAction::Start) {
      view.session = core::Session{.id = "local-" + entry.id,
                                   .workDate = std::nullopt,
                                   .startedAt = entry.occurredAt,
                                   .endedAt = std::nullopt,
                                   .breaks = {}};
      // The new session has no breaks yet. An index of 2 left from the old one would lie past its
      // first break, and a resume would not close it.
      open.reset();
      continue;
    }
    // A snapshot can carry a status but no session; such punches then move the status alone.
    if (!view.session) continue;
    std::vector<core::BreakInterval>& breaks = view.session->breaks;
    switch (entry.type) {
      case core::PunchAction::Break:
        breaks.push_back({entry.occurredAt, std::nullopt});
        open.advance(breaks);
        break;
      case core::PunchAction::Resume:
      case core::PunchAction::End:
        // An end also closes a break still open, at the same instant as the session. With no open
        // break, a resume changes nothing but the status.
        if (open.index() < breaks.size()) {
          breaks[open.index()].endedAt = entry.occurredAt;
          open.advance(breaks);
        }
        if (entry.type == core::PunchAction::End) view.session->endedAt = entry.occurredAt;
        break;
      case core::PunchAction::Start:
        break;
    }
  }

  if (view.session) view.totals = core::sessionTotals(*view.session, core::formatInstant(nowMs));
  return view;
}

}  // namespace zelk::tracker
