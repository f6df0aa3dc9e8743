/*
 * Checks the reading of clock texts, the test whether an instant lies within the work hours, and
 * the launch decision that depends on it. The instants are UTC texts and the zone is passed in, so
 * the results do not depend on the machine's own zone. Unreadable input must give a plain "no" or
 * an empty value.
 */
#include "core/work_hours.h"

#include <gtest/gtest.h>

namespace zelk::core {
namespace {

// A missing part counts as zero, so "" is 0, ":30" is 30 and "9:5" is 9 * 60 + 5 = 545. Letters, a
// leading space or minus, a third part and a number too large give no value, written {} here.
TEST(ParseClockMinutes, ReadsHoursAndMinutes) {
  struct Row {
    const char* text;
    std::optional<int> minutes;
  } rows[] = {
      {"06:00", 360},  {"14:00", 840},
      {"23:59", 1439}, {"9", 540},
      {"", 0},         {":30", 30},
      {"9:", 540},     {"9:5", 545},
      {"ab:00", {}},   {"09:xx", {}},
      {" 9:00", {}},   {"-1:00", {}},
      {"9:30:15", {}}, {"99999999999:00", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(parseClockMinutes(row.text), row.minutes) << row.text;
}

// Work hours 06:00-14:00, Monday to Friday, in UTC; 4 March 2024 is a Monday.
TEST(IsWithinWorkHours, StartMinuteInsideEndMinuteOutside) {
  WorkSettings settings{"06:00", "14:00", {1, 2, 3, 4, 5}};
  struct Row {
    const char* instant;
    bool inside;
  } rows[] = {
      {"2024-03-04T05:59:59Z", false}, {"2024-03-04T06:00:00Z", true},
      {"2024-03-04T13:59:59Z", true},  {"2024-03-04T14:00:00Z", false},
      {"2024-03-08T10:00:00Z", true},   // Friday
      {"2024-03-09T10:00:00Z", false},  // Saturday
      {"2024-03-10T10:00:00Z", false},  // Sunday
      {"not a time", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(isWithinWorkHours(row.instant, "UTC", settings), row.inside) << row.instant;
}

TEST(IsWithinWorkHours, WindowsThatHoldNoMinute) {
  // Exactly the minute at which the "start equals end" window both opens and closes, so that row
  // shows that the excluded end wins.
  const char* mondayTen = "2024-03-04T10:00:00Z";
  struct Row {
    const char* name;
    WorkSettings settings;
  } rows[] = {
      {"no work days", {"06:00", "14:00", {}}},
      {"start equals end", {"10:00", "10:00", {1, 2, 3, 4, 5}}},
      {"spans midnight", {"22:00", "06:00", {1, 2, 3, 4, 5}}},
      {"start unreadable", {"six", "14:00", {1, 2, 3, 4, 5}}},
      {"end unreadable", {"06:00", "2pm", {1, 2, 3, 4, 5}}},
  };
  for (const auto& row : rows)
    EXPECT_FALSE(isWithinWorkHours(mondayTen, "UTC", row.settings)) << row.name;
}

TEST(IsWithinWorkHours, ReadsTheZonesWallClock) {
  WorkSettings settings{"06:00", "14:00", {1, 2, 3, 4, 5}};
  // Sunday 23:30 UTC in winter is Monday 00:30 in Berlin: a work day, before the hours.
  EXPECT_FALSE(isWithinWorkHours("2024-01-07T23:30:00Z", "Europe/Berlin", settings));
  // Only Mondays from 00:00 to 01:00. The same instant is inside in Berlin and outside in UTC,
  // where it is still Sunday, so the weekday must come from the zone too.
  WorkSettings night{"00:00", "01:00", {1}};
  EXPECT_TRUE(isWithinWorkHours("2024-01-07T23:30:00Z", "Europe/Berlin", night));
  EXPECT_FALSE(isWithinWorkHours("2024-01-07T23:30:00Z", "UTC", night));
  // After the spring change 04:30 UTC is 06:30 in Berlin, before it 05:30.
  EXPECT_TRUE(isWithinWorkHours("2024-04-01T04:30:00Z", "Europe/Berlin", settings));
  EXPECT_FALSE(isWithinWorkHours("2024-03-29T04:30:00Z", "Europe/Berlin", settings));
}

TEST(ShouldShowOnLaunch, OnlyWhenNotStartedInsideWorkHours) {
  WorkSettings settings{"06:00", "14:00", {1, 2, 3, 4, 5}};
  const char* inside = "2024-03-04T09:00:00Z";
  const char* outside = "2024-03-04T15:00:00Z";
  EXPECT_TRUE(shouldShowOnLaunch(WorkStatus::NotStarted, inside, "UTC", settings));
  EXPECT_FALSE(shouldShowOnLaunch(WorkStatus::NotStarted, outside, "UTC", settings));
  // Uses the instant inside the hours, so only the status can be the reason for the refusal.
  for (WorkStatus started : {WorkStatus::Working, WorkStatus::OnBreak, WorkStatus::Finished})
    EXPECT_FALSE(shouldShowOnLaunch(started, inside, "UTC", settings)) << toString(started);
}

}  // namespace
}  // namespace zelk::core
