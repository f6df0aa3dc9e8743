/*
 * Exercises the reminder rules in two ways. A small simulated day steps a clock through dismissals
 * and status changes and lists the instants at which reminders go out, which shows the record, the
 * due check and the JSON form working together. Direct calls then check single rules: what a
 * dismissal keeps, which records are refused, and which stored texts are readable.
 */
#include "core/reminders.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace zelk::core {
namespace {

constexpr EpochMs minute = 60'000;

// Monday 4 March 2024, 00:00 UTC.
constexpr EpochMs monday = 1709510400000;

// Days count from Monday as 0, so at(5, 9, 0) is Saturday 09:00 UTC; at(0, 9, 45) is 585 minutes
// after monday.
EpochMs at(int day, int hour, int min) {
  return monday + ((day * 24 + hour) * 60 + min) * minute;
}

// The controller's loop in small: a check every 30 s that loads the stored text, sends
// when due and stores the record with one more sent; dismissals store dismissReminder.
// Storing goes through the JSON form, as it does on the PC.
struct ReminderDay {
  std::string zone = "UTC";
  // Weekdays are numbered from Monday as 1, so this list leaves out Saturday and Sunday.
  WorkSettings settings{"06:00", "14:00", {1, 2, 3, 4, 5}};
  std::map<EpochMs, WorkStatus> statusChanges;  // from that instant on
  std::vector<EpochMs> dismissals;
  std::optional<std::string> stored;

  // Changes and dismissals are matched by equality with a tick, so they must lie a multiple of 30
  // s after from, or they are silently passed over. The stored text outlives a run and a second
  // call carries on from it, while status starts again as NotStarted.
  std::vector<EpochMs> run(EpochMs from, EpochMs to) {
    std::vector<EpochMs> sentAt;
    WorkStatus status = WorkStatus::NotStarted;
    for (EpochMs now = from; now <= to; now += 30'000) {
      if (auto change = statusChanges.find(now); change != statusChanges.end())
        status = change->second;
      for (EpochMs d : dismissals)
        if (d == now) stored = toJson(dismissReminder(load(), now, zone));
      // Loaded after the dismissals, so that one made on this very tick is already taken into
      // account.
      std::optional<ReminderRecord> record = load();
      if (isReminderDue(record, status, now, zone, settings)) {
        // Raising the count moves the threshold on; without it the same reminder would go out
        // again 30 s later.
        ++record->sent;
        stored = toJson(*record);
        sentAt.push_back(now);
      }
    }
    return sentAt;
  }

  std::optional<ReminderRecord> load() const {
    return stored ? parseReminderRecord(*stored) : std::nullopt;
  }
};

TEST(ReminderSchedule, TwoRemindersCountedFromTheDismissal) {
  ReminderDay day;
  day.dismissals = {at(0, 9, 0)};
  EXPECT_EQ(day.run(at(0, 8, 0), at(0, 23, 59)),
            (std::vector<EpochMs>{at(0, 9, 45), at(0, 11, 45)}));
}

// The status changes at 09:30, before the first threshold at 09:45, so not even one reminder goes
// out.
TEST(ReminderSchedule, StartingTheDayStopsReminders) {
  ReminderDay day;
  day.dismissals = {at(0, 9, 0)};
  day.statusChanges = {{at(0, 9, 30), WorkStatus::Working}};
  EXPECT_TRUE(day.run(at(0, 8, 0), at(0, 23, 59)).empty());
}

// The first reminder has gone out by 10:00, so the kept count of 1 puts the next at 10:00 + 165
// minutes = 12:45. A count reset to 0 would bring one at 10:45 instead.
TEST(ReminderSchedule, SecondDismissalMovesTheReferenceAndKeepsTheCount) {
  ReminderDay day;
  day.dismissals = {at(0, 9, 0), at(0, 10, 0)};
  EXPECT_EQ(day.run(at(0, 8, 0), at(0, 23, 59)),
            (std::vector<EpochMs>{at(0, 9, 45), at(0, 12, 45)}));
}

// The reminder at 14:15 comes after the 14:00 in the settings and is still sent.
TEST(ReminderSchedule, WorkHoursAreNotConsultedOnlyWorkDays) {
  ReminderDay day;
  day.dismissals = {at(0, 13, 30)};
  EXPECT_EQ(day.run(at(0, 13, 0), at(0, 15, 0)), (std::vector<EpochMs>{at(0, 14, 15)}));

  ReminderDay saturday;
  saturday.dismissals = {at(5, 9, 0)};
  EXPECT_TRUE(saturday.run(at(5, 8, 0), at(5, 23, 59)).empty());
}

TEST(ReminderSchedule, NewDateInTheZoneEndsTheRecord) {
  // 23:50 in Berlin is 22:50 UTC; 45 minutes later it is already Tuesday there.
  ReminderDay day;
  day.zone = "Europe/Berlin";
  day.dismissals = {at(0, 22, 50)};
  // The record is dated 2024-03-04, but at 23:35 UTC the Berlin date is 2024-03-05, so the date
  // comparison refuses both reminders.
  EXPECT_TRUE(day.run(at(0, 22, 0), at(1, 12, 0)).empty());
}

TEST(ReminderSchedule, NothingWithoutADismissalOrWithADamagedRecord) {
  ReminderDay none;
  EXPECT_TRUE(none.run(at(0, 6, 0), at(0, 23, 59)).empty());

  ReminderDay damaged;
  // Text cut off in the middle of the object fails to parse, so load gives no record and nothing
  // is ever due.
  damaged.stored = R"({"date":"2024-03-04","dismissedAt":)";
  EXPECT_TRUE(damaged.run(at(0, 6, 0), at(0, 23, 59)).empty());
}

TEST(ReminderSchedule, SignedOutGapResumesOnTheSameDate) {
  // No checks run while signed out; the stored record counts again afterwards.
  ReminderDay day;
  day.dismissals = {at(0, 9, 0)};
  EXPECT_TRUE(day.run(at(0, 9, 0), at(0, 9, 30)).empty());
  // The first reminder was due at 09:45 and goes out at the first check after the gap. The second
  // still counts from the 09:00 dismissal and comes at 11:45, not 120 minutes after the late one
  // at 13:00.
  EXPECT_EQ(day.run(at(0, 11, 0), at(0, 23, 0)),
            (std::vector<EpochMs>{at(0, 11, 0), at(0, 11, 45)}));
}

TEST(DismissReminder, KeepsTodaysCountAndStartsAfreshOnAnotherDate) {
  ReminderRecord today{"2024-03-04", at(0, 9, 0), 1};
  EXPECT_EQ(dismissReminder(today, at(0, 10, 0), "UTC"),
            (ReminderRecord{"2024-03-04", at(0, 10, 0), 1}));
  EXPECT_EQ(dismissReminder(today, at(1, 10, 0), "UTC"),
            (ReminderRecord{"2024-03-05", at(1, 10, 0), 0}));
  EXPECT_EQ(dismissReminder(std::nullopt, at(0, 10, 0), "UTC"),
            (ReminderRecord{"2024-03-04", at(0, 10, 0), 0}));
  // 23:30 UTC is 00:30 on Tuesday in Berlin, so the record takes the zone's date and not the UTC
  // one.
  EXPECT_EQ(newReminderRecord(at(0, 23, 30), "Europe/Berlin"),
            (ReminderRecord{"2024-03-05", std::nullopt, 0}));
  // An unreadable now must leave the date, dismissal time and count all as they were.
  EXPECT_EQ(dismissReminder(today, "garbage", "UTC"), today);
}

TEST(IsReminderDue, RefusesRecordsThatCannotBeDue) {
  WorkSettings settings;
  // Four hours after the 09:00 dismissal both thresholds, 45 and 165 minutes, have passed, so a
  // refusal below cannot come from the time. The last expectation is the control: the same record
  // with nothing wrong is due.
  EpochMs late = at(0, 13, 0);
  EXPECT_FALSE(isReminderDue(std::nullopt, WorkStatus::NotStarted, late, "UTC", settings));
  EXPECT_FALSE(isReminderDue(ReminderRecord{"2024-03-04", std::nullopt, 0}, WorkStatus::NotStarted,
                             late, "UTC", settings));
  // A count of 2 equals the number of intervals, so no reminder is left to send.
  EXPECT_FALSE(isReminderDue(ReminderRecord{"2024-03-04", at(0, 9, 0), 2}, WorkStatus::NotStarted,
                             late, "UTC", settings));
  EXPECT_FALSE(isReminderDue(ReminderRecord{"2024-03-04", at(0, 9, 0), -1}, WorkStatus::NotStarted,
                             late, "UTC", settings));
  EXPECT_FALSE(isReminderDue(ReminderRecord{"2024-03-04", at(0, 9, 0), 0}, WorkStatus::NotStarted,
                             "garbage", "UTC", settings));
  EXPECT_FALSE(isReminderDue(ReminderRecord{"2024-03-04", at(0, 9, 0), 0}, WorkStatus::Finished,
                             late, "UTC", settings));
  EXPECT_TRUE(isReminderDue(ReminderRecord{"2024-03-04", at(0, 9, 0), 0}, WorkStatus::NotStarted,
                            late, "UTC", settings));
}

TEST(ReminderJson, RoundTripsAndRefusesDamagedText) {
  ReminderRecord record{"2024-03-04", 1709542800000, 1};
  // The exact text also fixes the key order, which follows the order in which toJson adds the
  // keys.
  EXPECT_EQ(toJson(record), R"({"date":"2024-03-04","dismissedAt":1709542800000,"sent":1})");
  EXPECT_EQ(parseReminderRecord(toJson(record)), record);
  EXPECT_EQ(toJson({"2024-03-04", std::nullopt, 0}),
            R"({"date":"2024-03-04","dismissedAt":null,"sent":0})");
  // A whole number written with an exponent is read as a double and must still give the same
  // milliseconds.
  EXPECT_EQ(parseReminderRecord(R"({"date":"2024-03-04","dismissedAt":1.7095428E12,"sent":0})"),
            (ReminderRecord{"2024-03-04", 1709542800000, 0}));

  // After the texts that are no object or have no fields, each row spoils one field: a date that
  // is a number, a dismissal that is text or a fraction, and a count that is missing, negative or
  // text.
  for (const char* bad :
       {"", "null", "[]", "{}", "not json", R"({"date":5,"dismissedAt":1,"sent":0})",
        R"({"date":"2024-03-04","dismissedAt":"soon","sent":0})",
        R"({"date":"2024-03-04","dismissedAt":1.5,"sent":0})",
        R"({"date":"2024-03-04","dismissedAt":1})",
        R"({"date":"2024-03-04","dismissedAt":1,"sent":-1})",
        R"({"date":"2024-03-04","dismissedAt":1,"sent":"1"})"})
    EXPECT_EQ(parseReminderRecord(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace zelk::core
