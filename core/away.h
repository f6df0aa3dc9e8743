#pragma once
// Time away from this PC: what to ask the user on return, and whether a session was left
// running when the user was last seen.
//
// The host notices the stretches (a lock, a sleep, no input for a while, a shutdown) and
// reports an instant for each; these rules decide what follows from them. A stretch away
// while working becomes one question ("Record as a break", "Keep as work", and "End work"
// when the stretch reaches past the work hours); a session whose last sign of the user lies
// on an earlier date, or very long ago, becomes the question whether to end it then. Nothing
// here ends or records anything: the answers are punches at past instants, made by the
// tracker like any other punch.
//
// All instants are device-clock epoch milliseconds.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/instant.h"
#include "core/session.h"
#include "core/work_settings.h"
#include "core/work_status.h"

namespace zelk::core {

// What the host saw take the user away (or bring the user back).
enum class AwayKind { Lock, Sleep, Idle, Shutdown };  // "lock", "sleep", "idle", "shutdown"
std::string_view toString(AwayKind kind);
std::optional<AwayKind> parseAwayKind(std::string_view text);

// One system signal. For idle, `atMs` is the last input, not the moment it was noticed.
// `uptimeMs`, when the host can read one, is a clock taken at the same moment that runs on
// through sleep and is never set (CLOCK_BOOTTIME, GetTickCount64): it tells a clock step
// from time that really passed.
struct AwaySignal {
  AwayKind kind = AwayKind::Idle;
  EpochMs atMs = 0;
  std::optional<EpochMs> uptimeMs;

  AwaySignal() = default;
  AwaySignal(AwayKind kind, EpochMs atMs, std::optional<EpochMs> uptimeMs = std::nullopt)
      : kind(kind), atMs(atMs), uptimeMs(uptimeMs) {}
  bool operator==(const AwaySignal&) const = default;
};

// From the first sign of going to the first sign of return.
struct AwayStretch {
  EpochMs fromMs = 0;
  EpochMs toMs = 0;
  // How long it truly lasted by the clock that is never set, when both ends had one.
  std::optional<EpochMs> elapsedMs;
  bool operator==(const AwayStretch&) const = default;
};

// The stretch between two signals, with its true length when both carry an uptime.
AwayStretch stretchBetween(const AwaySignal& away, const AwaySignal& back);

// The wall clock may be set while the user is away (a sleep that ends with a time sync, a
// manual change, a DST change on a machine whose clock runs local time). A stretch whose wall
// span differs from its true length by more than this is taken as ending at its return and
// lasting its true length: the return is by the clock as it is now, which every later punch
// also uses.
inline constexpr EpochMs clockStepToleranceMs = 60'000;
AwayStretch correctedForClockSteps(const AwayStretch& stretch);

// The user's choice of how long a stretch must last before it is asked about.
inline constexpr std::array<int, 4> awayThresholdChoicesMin{5, 10, 15, 30};
inline constexpr int defaultAwayThresholdMin = 15;

// What the questions read of the day: the projected status and session, the work hours and
// the zone they are read in (none: the device's).
struct AwayDay {
  WorkStatus status = WorkStatus::NotStarted;
  std::optional<Session> session;
  WorkSettings settings;
  std::optional<std::string> zone;
};

// "You were away 12:05 PM - 12:40 PM".
struct AwayQuestion {
  EpochMs fromMs = 0;
  EpochMs toMs = 0;
  // "End work at <from>" is offered: the stretch reaches past the end of the work hours of
  // the day it began (or into a later day), or lasts longer than a working day.
  bool offerEnd = false;
  bool operator==(const AwayQuestion&) const = default;
};

// The question for a stretch, or none. Only a day that is working is asked about: on a break
// the break already runs, and a day not started or finished has nothing to record. The
// stretch is cut to what lies inside the session after its latest punch (a stretch that began
// before the session, or before a break that ended during it, counts from there) and before
// `nowMs`; what is left must last at least the threshold.
std::optional<AwayQuestion> awayQuestion(const AwayDay& day, const AwayStretch& stretch,
                                         EpochMs thresholdMs, EpochMs nowMs);

// No stretch of presence this long happens in one working day: a session whose last sign of
// the user lies further back was left running.
inline constexpr EpochMs longestSensibleStretchMs = EpochMs{12} * 60 * 60 * 1000;

// "You were last here at 5:45 PM yesterday. End that session at 5:45 PM?"
struct ForgottenEnd {
  EpochMs lastSeenMs = 0;
  bool operator==(const ForgottenEnd&) const = default;
};

// Asked when a session is open (working or on a break) and the user's last sign on this PC
// lies on an earlier date than now, or more than longestSensibleStretchMs ago, and at least
// the threshold ago. The session's own punches count as signs of the user (they may come from
// another device): the last sign is never before the session's start or its latest punch, so
// a session begun elsewhere this morning is not taken for yesterday's. Without a last sign,
// nothing is asked.
std::optional<ForgottenEnd> forgottenEnd(const AwayDay& day, std::optional<EpochMs> lastSignMs,
                                         EpochMs thresholdMs, EpochMs nowMs);

// The latest instant the session's punches name: its start, its end, or a break's start or
// end; none for a session whose start does not read.
std::optional<EpochMs> latestPunchIn(const Session& session);

// What an answer records: ordinary punches at past instants, in order.
struct PastPunch {
  PunchAction action = PunchAction::Break;
  EpochMs atMs = 0;
  bool operator==(const PastPunch&) const = default;
};
enum class AwayAnswer { RecordBreak, KeepWork, EndWork };
std::vector<PastPunch> punchesFor(const AwayQuestion& question, AwayAnswer answer);
// "End it then".
std::vector<PastPunch> punchesFor(const ForgottenEnd& forgotten);

}  // namespace zelk::core
