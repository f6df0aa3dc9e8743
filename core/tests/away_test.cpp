/*
 * Pins down, with fixed instants, when time spent away from work leads to a question and which
 * punches an answer turns into. Two signals become a stretch, awayQuestion sets that stretch
 * against the day's status, session and work hours, and punchesFor turns the question and the
 * chosen answer into punches. forgottenEnd is the separate path for a session still open long
 * after the user was last seen. The helpers build days and stretches from readable times, and the
 * current time is handed in with each call, so results do not depend on when the tests run.
 */
#include "core/away.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zelk::core {
namespace {

// EpochMs counts milliseconds, so a minute is 60'000 and the quarter below 900'000. Every
// awayQuestion and forgottenEnd call here takes that quarter as its threshold.
constexpr EpochMs minute = 60'000;
constexpr EpochMs quarter = 15 * minute;

// The parse result is dereferenced unchecked, so only pass literals that parseInstant can read.
EpochMs at(const char* text) {
  return *parseInstant(text);
}

// Work hours 09:00-17:00, Monday to Friday; 4 March 2024 is a Monday.
WorkSettings officeHours() {
  // The two targets keep their defaults. The hours are spelled out because a default-made
  // WorkSettings ends at 14:00, while the rows about reaching the end of work rely on 17:00.
  return WorkSettings{"09:00", "17:00", {1, 2, 3, 4, 5}};
}

// Breaks come before the end here, the reverse of the field order in Session, so an open session
// with breaks needs no placeholder. Leaving out endedAt makes the session open.
Session session(const char* startedAt, std::vector<BreakInterval> breaks = {},
                std::optional<std::string> endedAt = std::nullopt) {
  return Session{"s-1", std::nullopt, startedAt, std::move(endedAt), std::move(breaks)};
}

// Leave elapsed out when only the wall clock is known. When it is given and clearly disagrees, the
// expected question keeps the end and counts back from it: 12:05 to 14:40 with 35 minutes elapsed
// becomes 14:05 to 14:40, and 12:05 to 12:10 becomes 11:35 to 12:10. A difference of 30 seconds
// changes nothing.
AwayStretch stretch(EpochMs from, EpochMs to, std::optional<EpochMs> elapsed = std::nullopt) {
  return AwayStretch{from, to, elapsed};
}

// The status is Working whatever the session holds, so rows about an open break, a finished day or
// a day not started build their AwayDay by hand.
AwayDay working(Session s, std::string zone = "UTC", WorkSettings settings = officeHours()) {
  return AwayDay{WorkStatus::Working, std::move(s), std::move(settings), std::move(zone)};
}

// The threshold applies to what is left after trimming, not to the raw stretch. Away from 12:05 to
// 12:40 is 35 minutes, but a session begun at 12:30 leaves only 10, so nothing is asked; one begun
// at 12:20 leaves 20 and is asked about. Exactly 15 minutes is enough, 14:59 is not.
TEST(AwayQuestion, FromTheStatusTheSessionTheHoursAndTheStretch) {
  const Session morning = session("2024-03-04T09:00:00Z");
  WorkSettings everyDay = officeHours();
  // Both clock changes fall on a Sunday, which officeHours leaves out. With every day a work day,
  // those rows show that a night stretch is not offered the end merely because the wall clock
  // jumped: it neither reaches 17:00 nor crosses midnight.
  everyDay.workDays = {1, 2, 3, 4, 5, 6, 7};
  struct Row {
    const char* name;
    AwayDay day;
    AwayStretch stretch;
    // The last field says whether ending the day is offered. On a Saturday, 16:00 to 18:00 passes
    // 17:00 without the offer, as that day has no work hours, but 10:00 to 18:01 gets it for
    // exceeding the eight-hour working day.
    std::optional<AwayQuestion> question;
    // A question never reaches past this instant, so rows dated after 5 March must give their own.
    // It stays last so that other rows can omit it.
    EpochMs nowMs = at("2024-03-05T12:00:00Z");  // after every stretch unless a row says
  } rows[] = {
      {"a lunch lock", working(morning),
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z")),
       AwayQuestion{at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z"), false}},
      {"shorter than the threshold", working(morning),
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:19:59Z")), std::nullopt},
      {"exactly the threshold", working(morning),
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:20:00Z")),
       AwayQuestion{at("2024-03-04T12:05:00Z"), at("2024-03-04T12:20:00Z"), false}},
      {"a break already open",
       AwayDay{WorkStatus::OnBreak,
               session("2024-03-04T09:00:00Z", {{"2024-03-04T12:00:00Z", std::nullopt}}),
               officeHours(), "UTC"},
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z")), std::nullopt},
      {"a day not started", AwayDay{WorkStatus::NotStarted, std::nullopt, officeHours(), "UTC"},
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z")), std::nullopt},
      {"a day finished",
       AwayDay{WorkStatus::Finished, session("2024-03-04T09:00:00Z", {}, "2024-03-04T12:00:00Z"),
               officeHours(), "UTC"},
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z")), std::nullopt},
      {"a stretch that began before the session counts from its start",
       working(session("2024-03-04T12:20:00Z")),
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z")),
       AwayQuestion{at("2024-03-04T12:20:00Z"), at("2024-03-04T12:40:00Z"), false}},
      {"a stretch that began before a break from another device counts from its end",
       working(session("2024-03-04T09:00:00Z", {{"2024-03-04T12:00:00Z", "2024-03-04T12:10:00Z"}})),
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z")),
       AwayQuestion{at("2024-03-04T12:10:00Z"), at("2024-03-04T12:40:00Z"), false}},
      {"what is left after the session's start is shorter than the threshold",
       working(session("2024-03-04T12:30:00Z")),
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z")), std::nullopt},
      {"never after now", working(morning),
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z")),
       AwayQuestion{at("2024-03-04T12:05:00Z"), at("2024-03-04T12:30:00Z"), false},
       at("2024-03-04T12:30:00Z")},
      {"reaching the end of the work hours offers the end", working(morning),
       stretch(at("2024-03-04T16:30:00Z"), at("2024-03-04T17:00:00Z")),
       AwayQuestion{at("2024-03-04T16:30:00Z"), at("2024-03-04T17:00:00Z"), true}},
      {"ending just before it does not", working(morning),
       stretch(at("2024-03-04T16:30:00Z"), at("2024-03-04T16:59:59Z")),
       AwayQuestion{at("2024-03-04T16:30:00Z"), at("2024-03-04T16:59:59Z"), false}},
      {"across midnight, working late", working(session("2024-03-04T15:00:00Z")),
       stretch(at("2024-03-04T23:40:00Z"), at("2024-03-05T00:20:00Z")),
       AwayQuestion{at("2024-03-04T23:40:00Z"), at("2024-03-05T00:20:00Z"), true}},
      {"across midnight in the user's zone, not in UTC",
       working(session("2024-03-04T14:00:00Z"), "America/New_York"),
       stretch(at("2024-03-05T04:40:00Z"), at("2024-03-05T05:20:00Z")),  // 23:40 to 00:20 there
       AwayQuestion{at("2024-03-05T04:40:00Z"), at("2024-03-05T05:20:00Z"), true}},
      {"longer than a working day on a Saturday", working(session("2024-03-09T09:00:00Z")),
       stretch(at("2024-03-09T10:00:00Z"), at("2024-03-09T18:01:00Z")),
       AwayQuestion{at("2024-03-09T10:00:00Z"), at("2024-03-09T18:01:00Z"), true},
       at("2024-03-10T12:00:00Z")},
      {"a Saturday has no work hours to pass", working(session("2024-03-09T09:00:00Z")),
       stretch(at("2024-03-09T16:00:00Z"), at("2024-03-09T18:00:00Z")),
       AwayQuestion{at("2024-03-09T16:00:00Z"), at("2024-03-09T18:00:00Z"), false},
       at("2024-03-10T12:00:00Z")},
      // Berlin springs forward at 02:00 on 31 March: 01:30 to 03:30 on the wall is one hour.
      {"across the spring DST change",
       working(session("2024-03-30T20:00:00Z"), "Europe/Berlin", everyDay),
       stretch(at("2024-03-31T00:30:00Z"), at("2024-03-31T01:30:00Z")),
       AwayQuestion{at("2024-03-31T00:30:00Z"), at("2024-03-31T01:30:00Z"), false},
       at("2024-03-31T12:00:00Z")},
      // ... and falls back at 03:00 on 27 October: 02:30 to 02:30 on the wall is one hour.
      {"across the autumn DST change",
       working(session("2024-10-26T20:00:00Z"), "Europe/Berlin", everyDay),
       stretch(at("2024-10-27T00:30:00Z"), at("2024-10-27T01:30:00Z")),
       AwayQuestion{at("2024-10-27T00:30:00Z"), at("2024-10-27T01:30:00Z"), false},
       at("2024-10-27T12:00:00Z")},
      {"the clock set two hours ahead during the stretch", working(morning),
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T14:40:00Z"), 35 * minute),
       AwayQuestion{at("2024-03-04T14:05:00Z"), at("2024-03-04T14:40:00Z"), false}},
      {"the clock set back during the stretch", working(morning),
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:10:00Z"), 35 * minute),
       AwayQuestion{at("2024-03-04T11:35:00Z"), at("2024-03-04T12:10:00Z"), false}},
      {"a clock that only drifted is believed", working(morning),
       stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z"), 35 * minute + 30'000),
       AwayQuestion{at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z"), false}},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row name tells
  // which one failed.
  for (const auto& row : rows)
    EXPECT_EQ(awayQuestion(row.day, row.stretch, quarter, row.nowMs), row.question) << row.name;
}

// The day is Working again with a closed break from 12:05 to 12:40. A stretch wholly after it is
// untouched, one from 12:30 to 13:00 keeps its last 20 minutes, and one the break covers has
// nothing left to ask about.
TEST(AwayQuestion, SeveralStretchesInARowAreEachAskedAfterTheAnswerBefore) {
  // The first stretch was recorded as a break; the next ones meet the day as it is now.
  const AwayDay day =
      working(session("2024-03-04T09:00:00Z", {{"2024-03-04T12:05:00Z", "2024-03-04T12:40:00Z"}}));
  const EpochMs now = at("2024-03-04T15:00:00Z");
  // The extra parentheses around the expected value keep the preprocessor from splitting the
  // macro's arguments at the commas inside the braces.
  EXPECT_EQ(awayQuestion(day, stretch(at("2024-03-04T12:50:00Z"), at("2024-03-04T13:30:00Z")),
                         quarter, now),
            (AwayQuestion{at("2024-03-04T12:50:00Z"), at("2024-03-04T13:30:00Z"), false}));
  // A stretch the recorded break overlaps counts from its resume.
  EXPECT_EQ(awayQuestion(day, stretch(at("2024-03-04T12:30:00Z"), at("2024-03-04T13:00:00Z")),
                         quarter, now),
            (AwayQuestion{at("2024-03-04T12:40:00Z"), at("2024-03-04T13:00:00Z"), false}));
  // The answered stretch itself asks nothing again.
  EXPECT_EQ(awayQuestion(day, stretch(at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z")),
                         quarter, now),
            std::nullopt);
}

TEST(AwayQuestion, StretchBetweenSignalsKnowsItsTrueLengthOnlyFromTwoUptimes) {
  // Only the difference between the two uptimes matters, so the starting figure is arbitrary. The
  // wall clock moves 155 minutes between these signals while the uptime moves 35, the same
  // mismatch as in the row with the clock set ahead.
  const AwaySignal lock{AwayKind::Lock, at("2024-03-04T12:05:00Z"), 1'000'000};
  const AwaySignal unlock{AwayKind::Lock, at("2024-03-04T14:40:00Z"), 1'000'000 + 35 * minute};
  // The stretch keeps both wall-clock instants as signalled; correcting the start is left to
  // awayQuestion.
  EXPECT_EQ(stretchBetween(lock, unlock), (AwayStretch{lock.atMs, unlock.atMs, 35 * minute}));
  AwaySignal noUptime = unlock;
  noUptime.uptimeMs.reset();
  EXPECT_EQ(stretchBetween(lock, noUptime).elapsedMs, std::nullopt);
  // An uptime that went back is another boot: nothing is known.
  AwaySignal rebooted = unlock;
  // Smaller than the uptime at the lock, so subtracting would give a negative length.
  rebooted.uptimeMs = 5;
  EXPECT_EQ(stretchBetween(lock, rebooted).elapsedMs, std::nullopt);
}

// The sign that counts is the latest of the kept one, the session's start and its breaks: a break
// begun at 18:30 outweighs a sign at 17:45. A question then needs a new date in the user's zone or
// more than twelve hours, and at least the threshold, so 23:55 to 00:05 asks nothing. Unlike
// awayQuestion, an open break does not silence it.
TEST(ForgottenEnd, FromTheSessionAndTheLastSignOfTheUser) {
  const Session sinceYesterday = session("2024-03-04T09:00:00Z");
  struct Row {
    const char* name;
    AwayDay day;
    // Without a kept sign nothing is asked, even though the session's start is known.
    std::optional<EpochMs> lastSign;
    EpochMs nowMs;
    std::optional<ForgottenEnd> asked;
  } rows[] = {
      {"last seen yesterday evening", working(sinceYesterday), at("2024-03-04T17:45:00Z"),
       at("2024-03-05T08:30:00Z"), ForgottenEnd{at("2024-03-04T17:45:00Z")}},
      {"last seen this morning", working(sinceYesterday), at("2024-03-05T08:00:00Z"),
       at("2024-03-05T08:30:00Z"), std::nullopt},
      {"a session begun elsewhere this morning is its own sign",
       working(session("2024-03-05T08:00:00Z")), at("2024-03-04T17:45:00Z"),
       at("2024-03-05T08:30:00Z"), std::nullopt},
      {"a break from another device after the last sign",
       AwayDay{WorkStatus::OnBreak,
               session("2024-03-04T09:00:00Z", {{"2024-03-04T18:30:00Z", std::nullopt}}),
               officeHours(), "UTC"},
       at("2024-03-04T17:45:00Z"), at("2024-03-05T08:30:00Z"),
       ForgottenEnd{at("2024-03-04T18:30:00Z")}},
      {"more than twelve hours ago on the same date", working(session("2024-03-05T00:10:00Z")),
       at("2024-03-05T00:30:00Z"), at("2024-03-05T12:31:00Z"),
       ForgottenEnd{at("2024-03-05T00:30:00Z")}},
      {"just over midnight, shorter than the threshold", working(sinceYesterday),
       at("2024-03-04T23:55:00Z"), at("2024-03-05T00:05:00Z"), std::nullopt},
      {"the date is the user's, not UTC's",
       working(session("2024-03-04T14:00:00Z"), "America/New_York"),
       at("2024-03-04T22:00:00Z"),  // 17:00 there
       at("2024-03-05T03:00:00Z"),  // 22:00 the same evening there
       std::nullopt},
      {"across the spring DST change", working(session("2024-03-30T08:00:00Z"), "Europe/Berlin"),
       at("2024-03-30T21:00:00Z"),  // 22:00 CET
       at("2024-03-31T06:00:00Z"),  // 08:00 CEST
       ForgottenEnd{at("2024-03-30T21:00:00Z")}},
      {"no sign kept", working(sinceYesterday), std::nullopt, at("2024-03-05T08:30:00Z"),
       std::nullopt},
      {"a last sign after now (a clock set back)", working(sinceYesterday),
       at("2024-03-05T09:00:00Z"), at("2024-03-05T08:30:00Z"), std::nullopt},
      {"a finished day",
       AwayDay{WorkStatus::Finished, session("2024-03-04T09:00:00Z", {}, "2024-03-04T17:00:00Z"),
               officeHours(), "UTC"},
       at("2024-03-04T17:45:00Z"), at("2024-03-05T08:30:00Z"), std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(forgottenEnd(row.day, row.lastSign, quarter, row.nowMs), row.asked) << row.name;
}

TEST(AwayAnswers, AreOrdinaryPunchesAtTheStretchsInstants) {
  const AwayQuestion lunch{at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z"), false};
  // The order is part of the check: the break has to be open before Resume can close it.
  EXPECT_EQ(punchesFor(lunch, AwayAnswer::RecordBreak),
            (std::vector<PastPunch>{{PunchAction::Break, lunch.fromMs},
                                    {PunchAction::Resume, lunch.toMs}}));
  EXPECT_TRUE(punchesFor(lunch, AwayAnswer::KeepWork).empty());
  // Ending was not offered for a lunch: nothing ends the day by a stale click.
  EXPECT_TRUE(punchesFor(lunch, AwayAnswer::EndWork).empty());
  // A copy, so the offer to end is the only difference from the lunch that yielded no punches.
  AwayQuestion evening = lunch;
  evening.offerEnd = true;
  // The day ends where the stretch began, at 12:05 and not 12:40, so the time away is not counted
  // as work.
  EXPECT_EQ(punchesFor(evening, AwayAnswer::EndWork),
            (std::vector<PastPunch>{{PunchAction::End, lunch.fromMs}}));
  // A forgotten end takes no answer argument: it yields a single End at the instant it carries.
  EXPECT_EQ(punchesFor(ForgottenEnd{lunch.fromMs}),
            (std::vector<PastPunch>{{PunchAction::End, lunch.fromMs}}));
}

}  // namespace
}  // namespace zelk::core
