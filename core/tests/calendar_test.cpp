#include "core/calendar.h"

#include <gtest/gtest.h>

namespace zelk::core {
namespace {

TEST(LocalDate, DependsOnTheZone) {
  struct Row {
    const char* instant;
    const char* zone;
    const char* date;
  } rows[] = {
      {"2024-03-09T23:30:00Z", "Europe/Berlin", "2024-03-10"},     // one hour east
      {"2024-03-09T23:30:00Z", "America/New_York", "2024-03-09"},  // five hours west
      {"2024-03-09T23:30:00Z", "UTC", "2024-03-09"},
      {"2024-03-10T00:00:00+01:00", "UTC", "2024-03-09"},
      {"2024-12-31T23:30:00Z", "Asia/Tokyo", "2025-01-01"},
      // Summer time: 22:30 UTC on 30 June is already 1 July in Berlin (UTC+2).
      {"2024-06-30T22:30:00Z", "Europe/Berlin", "2024-07-01"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(localDate(row.instant, row.zone), row.date) << row.instant << " " << row.zone;
}

TEST(LocalDate, TakesMillisecondsAndGivesEmptyTextForUnreadableInstants) {
  EXPECT_EQ(localDate(EpochMs{1710027000000}, "Europe/Berlin"), "2024-03-10");
  EXPECT_EQ(localDate("half past nine", "UTC"), "");
}

TEST(WeekStart, StepsBackToMonday) {
  struct Row {
    const char* date;
    const char* monday;
  } rows[] = {
      {"2024-03-10", "2024-03-04"},  // Sunday belongs to the week before
      {"2024-03-04", "2024-03-04"},  // Monday is its own
      {"2024-03-06", "2024-03-04"},
      {"2025-01-01", "2024-12-30"},  // across the year
      {"2024-03-01", "2024-02-26"},  // across a leap February
      {"2024-13-01", ""},
      {"2024-3-1", ""},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(weekStart(row.date), row.monday) << row.date;
}

TEST(ZonedWeekdayMinute, UsesTheZonesWallClock) {
  struct Row {
    const char* instant;
    const char* zone;
    int weekday, minute;
  } rows[] = {
      // A winter Sunday 23:30 UTC is Monday 00:30 in Berlin.
      {"2024-01-07T23:30:00Z", "Europe/Berlin", 1, 30},
      {"2024-01-07T23:30:59Z", "UTC", 7, 1410},
      // The day after Berlin's spring change, 07:00 UTC reads 09:00, not 08:00.
      {"2024-04-01T07:00:00Z", "Europe/Berlin", 1, 540},
      {"2024-03-30T07:00:00Z", "Europe/Berlin", 6, 480},
      {"2024-03-04T00:00:00Z", "UTC", 1, 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(zonedWeekdayMinute(row.instant, row.zone), (WeekdayMinute{row.weekday, row.minute}))
        << row.instant << " " << row.zone;
  EXPECT_EQ(zonedWeekdayMinute("bad", "UTC"), std::nullopt);
}

}  // namespace
}  // namespace zelk::core
