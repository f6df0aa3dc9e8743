/*
 * Pins the exact text shown for durations, clock times, dates and greetings, mostly through tables
 * of input and expected output. The tables use UTC so that the expected text can be read off the
 * instant; separate tests then move the same functions to Berlin and New York around clock
 * changes. Unreadable instants and instants given as milliseconds are covered at the end.
 */
#include "core/formats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelk::core {
namespace {

// Negative and NaN input must give zero, and -0.5 must not leave a minus sign behind. Hours are
// not wrapped at a day or held to two digits: 360000 / 3600 is 100.
TEST(FormatTimer, HoursMinutesSecondsRoundedDown) {
  struct Row {
    double seconds;
    const char* text;
  } rows[] = {
      {0, "00:00:00"},       {59.9, "00:00:59"}, {3725, "01:02:05"}, {45296, "12:34:56"},
      {360000, "100:00:00"}, {-5, "00:00:00"},   {-0.5, "00:00:00"}, {std::nan(""), "00:00:00"},
  };
  for (const auto& row : rows) EXPECT_EQ(formatTimer(row.seconds), row.text) << row.seconds;
}

// Minutes are padded only when hours stand before them: 540 gives "9m" but 3900 gives "1h 05m".
// 3659.99 is just short of 61 minutes and must not round up to "1h 01m".
TEST(FormatDuration, HoursAndMinutesWithSecondsDropped) {
  struct Row {
    double seconds;
    const char* text;
  } rows[] = {
      {0, "0m"},           {59, "0m"},           {540, "9m"},      {3599, "59m"},
      {3600, "1h 00m"},    {3900, "1h 05m"},     {5400, "1h 30m"}, {45296, "12h 34m"},
      {144000, "40h 00m"}, {360000, "100h 00m"}, {-120, "0m"},     {3659.99, "1h 00m"},
  };
  for (const auto& row : rows) EXPECT_EQ(formatDuration(row.seconds), row.text) << row.seconds;
}

// Hours 0 and 12 both print as 12, and the instants ending in 59 seconds show that seconds are
// cut, not rounded into the next minute.
TEST(FormatClockTime, TwelveHourClock) {
  struct Row {
    const char* instant;
    const char* text;
  } rows[] = {
      {"2024-03-04T00:00:00Z", "12:00 AM"}, {"2024-03-04T00:59:59Z", "12:59 AM"},
      {"2024-03-04T09:05:59Z", "9:05 AM"},  {"2024-03-04T11:59:00Z", "11:59 AM"},
      {"2024-03-04T12:00:00Z", "12:00 PM"}, {"2024-03-04T17:45:00Z", "5:45 PM"},
      {"2024-03-04T23:59:00Z", "11:59 PM"},
  };
  for (const auto& row : rows) EXPECT_EQ(formatClockTime(row.instant, "UTC"), row.text);
}

// The rows cover each weekday once. September shortens to the four letters "Sept", so cutting
// month names to three letters would fail here.
TEST(FormatDates, LongAndShortBritishOrder) {
  struct Row {
    const char* instant;
    const char* longText;
    const char* shortText;
  } rows[] = {
      {"2025-03-03T12:00:00Z", "Monday, 3 March", "Mon, 3 Mar"},
      {"2025-09-24T12:00:00Z", "Wednesday, 24 September", "Wed, 24 Sept"},
      {"2024-06-11T12:00:00Z", "Tuesday, 11 June", "Tue, 11 Jun"},
      {"2024-01-04T12:00:00Z", "Thursday, 4 January", "Thu, 4 Jan"},
      {"2024-02-02T12:00:00Z", "Friday, 2 February", "Fri, 2 Feb"},
      {"2024-12-28T12:00:00Z", "Saturday, 28 December", "Sat, 28 Dec"},
      {"2024-11-10T12:00:00Z", "Sunday, 10 November", "Sun, 10 Nov"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(formatLongDate(row.instant, "UTC"), row.longText);
    EXPECT_EQ(formatShortDate(row.instant, "UTC"), row.shortText);
  }
}

// Rows sit on both sides of each boundary: morning lasts until 12:00, afternoon until 18:00, and
// evening until midnight.
TEST(Greeting, ByWallClockHour) {
  struct Row {
    const char* instant;
    std::string_view greeting;
  } rows[] = {
      {"2024-03-04T00:00:00Z", goodMorning},   {"2024-03-04T11:59:59Z", goodMorning},
      {"2024-03-04T12:00:00Z", goodAfternoon}, {"2024-03-04T17:59:59Z", goodAfternoon},
      {"2024-03-04T18:00:00Z", goodEvening},   {"2024-03-04T23:59:59Z", goodEvening},
  };
  for (const auto& row : rows) EXPECT_EQ(greetingFor(row.instant, "UTC"), row.greeting);
  // The rows above compare against these constants and would pass whatever they said, so their
  // wording is fixed separately.
  EXPECT_EQ(goodMorning, "Good morning");
  EXPECT_EQ(goodAfternoon, "Good afternoon");
  EXPECT_EQ(goodEvening, "Good evening");
}

TEST(ZonedFormats, FollowTheOffsetAcrossDaylightSaving) {
  // 11:30 UTC: 12:30 in Berlin on the Saturday before the spring change, 13:30 on Monday
  // after it. 17:30 UTC turns from afternoon to evening in the same way.
  EXPECT_EQ(formatClockTime("2024-03-30T11:30:00Z", "Europe/Berlin"), "12:30 PM");
  EXPECT_EQ(formatClockTime("2024-04-01T11:30:00Z", "Europe/Berlin"), "1:30 PM");
  // 16:30 UTC is 17:30 in Berlin before the change and 18:30 after it, on either side of the 18:00
  // boundary.
  EXPECT_EQ(greetingFor("2024-03-30T16:30:00Z", "Europe/Berlin"), "Good afternoon");
  EXPECT_EQ(greetingFor("2024-04-01T16:30:00Z", "Europe/Berlin"), "Good evening");
  // New York, the day after its autumn change: 13:30 UTC is 8:30 AM, no longer 9:30 AM.
  EXPECT_EQ(formatClockTime("2024-11-02T13:30:00Z", "America/New_York"), "9:30 AM");
  EXPECT_EQ(formatClockTime("2024-11-04T13:30:00Z", "America/New_York"), "8:30 AM");
  // The date moves with the zone too.
  EXPECT_EQ(formatLongDate("2025-03-02T23:30:00Z", "Europe/Berlin"), "Monday, 3 March");
}

TEST(ZonedFormats, UnreadableInstantGivesEmptyText) {
  // The braced list deduces a single pointer type, so the four functions must keep the same
  // signature for this loop to build.
  for (auto format : {formatClockTime, formatLongDate, formatShortDate, greetingFor})
    EXPECT_EQ(format("not a time", "UTC"), "");
}

TEST(ZonedFormats, AcceptMilliseconds) {
  EXPECT_EQ(formatClockTime(EpochMs{1709543100000}, "UTC"), "9:05 AM");
}

}  // namespace
}  // namespace zelk::core
