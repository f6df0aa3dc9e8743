/*
 * Adds up the other sessions of a finished day so that its totals can stand beside the last
 * session's. `follow` starts a load when the session differs from the one last asked about, `load`
 * stores the sums and asks for a render, and `today` hands them out only while `answered_` matches
 * the session in view.
 */
#include "ui/earlier_sessions.h"

#include <utility>

#include "core/calendar.h"
#include "core/instant.h"
#include "core/session.h"
#include "engine/sleep.h"
#include "ui/flow.h"

namespace zelk::ui {
namespace {

bool isOnlyOnThisPc(const core::Session& session) {
  return session.id.rfind("local-", 0) == 0;
}

std::string workDateOf(const core::Session& session, const Zone& zone) {
  return session.workDate.value_or(core::localDate(session.startedAt, zoneName(zone)));
}

}  // namespace

EarlierSessions::EarlierSessions(TrackerPort& tracker, boost::asio::any_io_executor executor,
                                 std::function<void()> changed)
    : tracker_(tracker), executor_(std::move(executor)), changed_(std::move(changed)) {}

void EarlierSessions::follow(const tracker::DayView& view, const Zone& zone, core::EpochMs nowMs,
                             bool signedIn, bool online) {
  if (!signedIn) {
    // The next account's day is not this one's.
    task_.stop();
    asked_.clear();
    answered_.clear();
    return;
  }
  if (!online || view.status != core::WorkStatus::Finished || !view.session ||
      isOnlyOnThisPc(*view.session))
    return;
  if (view.session->id == asked_) return;
  // Set before the load and kept when it fails, so the renders that follow do not ask again for
  // the same session.
  asked_ = view.session->id;
  task_.start(executor_, "loading the day's sessions", load(asked_, zone, nowMs));
}

std::optional<DayTotals> EarlierSessions::today(const tracker::DayView& view) const {
  if (view.status != core::WorkStatus::Finished || !view.session || view.session->id != answered_ ||
      earlierCount_ == 0)
    return std::nullopt;
  // One earlier session of 7200 s and a current one of 10800 s give 2 sessions and 18000 s.
  return DayTotals{earlierCount_ + 1, earlierSeconds_ + workingSeconds(view)};
}

boost::asio::awaitable<void> EarlierSessions::load(std::string sessionId, Zone zone,
                                                   core::EpochMs asOf) {
  std::vector<core::Session> week;
  try {
    week = co_await uncancellable(tracker_.loadWeek());
  } catch (...) {
    // The day keeps its current session's figures; the next session asks again.
    co_return;
  }
  co_await engine::throwIfCancelled();
  // If the loaded week lacks the session, the date stays empty, nothing is counted and `today`
  // returns none.
  std::string date;
  for (const auto& session : week)
    if (session.id == sessionId) date = workDateOf(session, zone);
  int count = 0;
  std::int64_t seconds = 0;
  const core::Instant at(asOf);
  for (const auto& session : week) {
    if (date.empty() || session.id == sessionId || workDateOf(session, zone) != date) continue;
    ++count;
    seconds += core::sessionTotals(session, at).workingSeconds;
  }
  // No wait lies between the cancellation check and these writes, so the id and its sums change
  // together before the render is requested.
  answered_ = std::move(sessionId);
  earlierCount_ = count;
  earlierSeconds_ = seconds;
  changed_();
}

}  // namespace zelk::ui
