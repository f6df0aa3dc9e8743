/*
 * Decides from time away whether to put a question to the user, and turns the answer into punches.
 * Two signals become a stretch in stretchBetween; awayQuestion corrects it for clock steps, cuts
 * it to the session and tests its length, and punchesFor maps the chosen answer to past instants.
 * forgottenEnd takes a separate path, from the last sign of the user straight to an offer to end
 * the session. The functions share no state: day, threshold and current time come in as arguments.
 */
#include "core/away.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "core/calendar.h"
#include "core/work_hours.h"
#include "core/zone.h"

namespace zelk::core {
namespace {

constexpr EpochMs minuteMs = 60'000;

ZoneName zoneOf(const AwayDay& day) {
  return day.zone ? ZoneName(*day.zone) : std::nullopt;
}

bool isWorkDay(const WorkSettings& settings, int weekday) {
  return std::find(settings.workDays.begin(), settings.workDays.end(), weekday) !=
         settings.workDays.end();
}

// The work hours' length when they read, else the daily target: what "a working day" is.
EpochMs workingDayMs(const WorkSettings& settings) {
  const auto start = parseClockMinutes(settings.workdayStart);
  const auto end = parseClockMinutes(settings.workdayEnd);
  if (start && end && *end > *start) return (*end - *start) * minuteMs;
  // A target of zero or less counts as one minute, so the length stays positive.
  return std::max(1, settings.dailyTargetMin) * minuteMs;
}

// Whether the stretch ends on a later date than it began, or at or after the end of the work
// hours of the work day it began on. Read on the wall clock, so a DST change moves nothing.
bool reachesPastWorkHours(const AwayDay& day, EpochMs from, EpochMs to) {
  const WallClock a = wallClock(from, zoneOf(day));
  const WallClock b = wallClock(to, zoneOf(day));
  // A later date settles it before the work hours are read, so this also holds on days off and
  // with unreadable hours.
  if (std::tie(b.year, b.month, b.day) > std::tie(a.year, a.month, a.day)) return true;
  const auto start = parseClockMinutes(day.settings.workdayStart);
  const auto end = parseClockMinutes(day.settings.workdayEnd);
  if (!start || !end || *end <= *start || !isWorkDay(day.settings, a.weekday)) return false;
  // The modulo turns an hour given as 24 into 0. With an end of 17:30 (minute 1050), a return at
  // 17:29 gives 1049 and false, one at 17:30 gives true.
  return (b.hour % 24) * 60 + b.minute >= *end;
}

// The readable start is required because both callers dereference latestPunchIn, which is empty
// without one.
bool isOpenSession(const std::optional<Session>& session) {
  return session && isOpen(session->endedAt) && parseInstant(session->startedAt).has_value();
}

}  // namespace

std::string_view toString(AwayKind kind) {
  switch (kind) {
    case AwayKind::Lock:
      return "lock";
    case AwayKind::Sleep:
      return "sleep";
    case AwayKind::Idle:
      return "idle";
    case AwayKind::Shutdown:
      return "shutdown";
  }
  return "idle";
}

std::optional<AwayKind> parseAwayKind(std::string_view text) {
  // Matching against toString keeps both directions in step; a new kind must be added to this list
  // too.
  for (AwayKind kind : {AwayKind::Lock, AwayKind::Sleep, AwayKind::Idle, AwayKind::Shutdown})
    if (toString(kind) == text) return kind;
  return std::nullopt;
}

AwayStretch stretchBetween(const AwaySignal& away, const AwaySignal& back) {
  AwayStretch stretch{away.atMs, back.atMs, std::nullopt};
  // An uptime lower on return than on leaving cannot measure the stretch, so elapsedMs stays empty
  // and no correction follows.
  if (away.uptimeMs && back.uptimeMs && *back.uptimeMs >= *away.uptimeMs)
    stretch.elapsedMs = *back.uptimeMs - *away.uptimeMs;
  return stretch;
}

AwayStretch correctedForClockSteps(const AwayStretch& stretch) {
  if (!stretch.elapsedMs) return stretch;
  const EpochMs span = stretch.toMs - stretch.fromMs;
  if (std::llabs(span - *stretch.elapsedMs) <= clockStepToleranceMs) return stretch;
  // Leaving at 12:00 and returning at 14:00 with 30 minutes elapsed gives 13:30 to 14:00. The span
  // then equals elapsedMs, so correcting again changes nothing.
  return {stretch.toMs - *stretch.elapsedMs, stretch.toMs, stretch.elapsedMs};
}

std::optional<EpochMs> latestPunchIn(const Session& session) {
  std::optional<EpochMs> latest = parseInstant(session.startedAt);
  if (!latest) return std::nullopt;
  auto take = [&](const std::optional<std::string>& text) {
    if (isOpen(text)) return;
    if (auto ms = parseInstant(*text)) latest = std::max(*latest, *ms);
  };
  take(session.endedAt);
  for (const auto& pause : session.breaks) {
    take(pause.startedAt);
    take(pause.endedAt);
  }
  return latest;
}

std::optional<AwayQuestion> awayQuestion(const AwayDay& day, const AwayStretch& stretch,
                                         EpochMs thresholdMs, EpochMs nowMs) {
  if (day.status != WorkStatus::Working || !isOpenSession(day.session)) return std::nullopt;
  // Correction comes before the cut because it can move the start to before the latest punch.
  const AwayStretch trueStretch = correctedForClockSteps(stretch);
  const EpochMs from = std::max(trueStretch.fromMs, *latestPunchIn(*day.session));
  const EpochMs to = std::min(trueStretch.toMs, nowMs);
  // The floor of 1 refuses empty or negative stretches even at a zero threshold, such as when the
  // latest punch lies after the return.
  if (to - from < std::max<EpochMs>(thresholdMs, 1)) return std::nullopt;
  const bool offerEnd =
      reachesPastWorkHours(day, from, to) || to - from > workingDayMs(day.settings);
  return AwayQuestion{from, to, offerEnd};
}

std::optional<ForgottenEnd> forgottenEnd(const AwayDay& day, std::optional<EpochMs> lastSignMs,
                                         EpochMs thresholdMs, EpochMs nowMs) {
  const bool open = day.status == WorkStatus::Working || day.status == WorkStatus::OnBreak;
  if (!open || !lastSignMs || !isOpenSession(day.session)) return std::nullopt;
  const EpochMs last = std::max(*lastSignMs, *latestPunchIn(*day.session));
  // A last sign later than now, possible after the clock was set back, asks nothing.
  if (last > nowMs || nowMs - last < thresholdMs) return std::nullopt;
  // Dates in YYYY-MM-DD form sort as text in calendar order.
  const bool earlierDate = localDate(last, zoneOf(day)) < localDate(nowMs, zoneOf(day));
  if (!earlierDate && nowMs - last <= longestSensibleStretchMs) return std::nullopt;
  return ForgottenEnd{last};
}

std::vector<PastPunch> punchesFor(const AwayQuestion& question, AwayAnswer answer) {
  switch (answer) {
    case AwayAnswer::RecordBreak:
      return {{PunchAction::Break, question.fromMs}, {PunchAction::Resume, question.toMs}};
    case AwayAnswer::EndWork:
      if (question.offerEnd) return {{PunchAction::End, question.fromMs}};
      return {};
    case AwayAnswer::KeepWork:
      return {};
  }
  return {};
}

std::vector<PastPunch> punchesFor(const ForgottenEnd& forgotten) {
  return {{PunchAction::End, forgotten.lastSeenMs}};
}

}  // namespace zelk::core
