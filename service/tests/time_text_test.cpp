/*
 * Pins down how instants, calendar dates and zones are read and written, with a table of date-time
 * texts and a few direct checks. The accepted rows spell one instant, apart from added fractions,
 * so offsets and optional parts must come out equal.
 */
#include "service/time_text.h"

#include <gtest/gtest.h>

namespace zelk::service {
namespace {

struct DateTimeCase {
  const char* text;
  // nullopt marks a text that must be refused.
  std::optional<EpochMs> ms;
};

TEST(DateTimeText, AcceptsTheContractShapesAndRefusesTheRest) {
  const EpochMs base = 1709543100000;  // 2024-03-04T09:05:00Z
  const DateTimeCase cases[] = {
      {"2024-03-04T09:05:00.000Z", base},
      {"2024-03-04T09:05Z", base},
      {"2024-03-04T09:05:00Z", base},
      {"2024-03-04T09:05:00.5Z", base + 500},
      {"2024-03-04T09:05:00.123456Z", base + 123},
      {"2024-03-04T10:05:00+01:00", base},
      {"2024-03-04T10:05:00+0100", base},
      {"2024-03-04T04:05-05:00", base},
      {"2024-03-04T09:05:00", std::nullopt},   // no offset
      {"2024-03-04 09:05:00Z", std::nullopt},  // no T
      {"2024-02-30T09:05:00Z", std::nullopt},  // no such day
      {"2024-03-04T24:00:00Z", std::nullopt},
      {"2024-03-04T09:05:00.Z", std::nullopt},
      {"2024-03-04T09:05:00+1", std::nullopt},
      {"2024-03-04T09:05:00Zjunk", std::nullopt},
      {"2024-03-04", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDateTime(c.text), c.ms) << c.text;
}

TEST(DateTimeText, WritesUtcWithMilliseconds) {
  EXPECT_EQ(formatInstant(1709543100007), "2024-03-04T09:05:00.007Z");
}

TEST(WorkDate, FollowsTheZoneOfTheUser) {
  // 23:30 UTC is 00:30 the next day in Berlin (UTC+1) and 18:30 the same day in New York (UTC-5),
  // so the zone alone moves the date.
  const EpochMs lateEvening = *parseDateTime("2024-03-09T23:30:00Z");
  EXPECT_EQ(localDate(lateEvening, "Europe/Berlin"), "2024-03-10");
  EXPECT_EQ(localDate(lateEvening, "America/New_York"), "2024-03-09");
  EXPECT_EQ(localDate(lateEvening, "UTC"), "2024-03-09");
  EXPECT_EQ(localDate(lateEvening, "Not/AZone"), "2024-03-09");
}

TEST(CalendarDate, RefusesImpossibleDays) {
  // 2024 is a leap year and 2023 is not.
  EXPECT_TRUE(isCalendarDate("2024-02-29"));
  EXPECT_FALSE(isCalendarDate("2023-02-29"));
  EXPECT_FALSE(isCalendarDate("2024-3-04"));
}

}  // namespace
}  // namespace zelk::service
