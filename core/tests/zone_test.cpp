/*
 * Checks the conversion of instants to wall clock time in named zones, and the choice of zone when
 * the name is missing or unknown: first the device zone, then UTC. The device zone is shared
 * between tests, so those that set it use a fixture that resets it. The default also depends on
 * the TZ environment variable, which one test changes and puts back.
 */
#include "core/zone.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/instant.h"

namespace zelk::core {
namespace {

// Sets the device zone for one test and puts the default back afterwards.
class DeviceZoneTest : public testing::Test {
 protected:
  void TearDown() override { setDeviceZone(""); }
};

// For readable text only, as the result is dereferenced unchecked.
EpochMs at(const char* text) {
  return *parseInstant(text);
}

TEST(WallClock, FollowsDaylightSavingInRealZones) {
  struct Row {
    const char* zone;
    const char* instant;
    // The offset is in minutes east of UTC: 00:59 UTC + 60 is 01:59 in Berlin, and a minute later
    // 01:00 UTC + 120 is 03:00.
    int day, hour, minute, offset;
  } rows[] = {
      // Berlin springs forward at 01:00 UTC on 31 March 2024 (02:00 becomes 03:00).
      {"Europe/Berlin", "2024-03-31T00:59:00Z", 31, 1, 59, 60},
      {"Europe/Berlin", "2024-03-31T01:00:00Z", 31, 3, 0, 120},
      // ...and falls back at 01:00 UTC on 27 October 2024 (03:00 becomes 02:00).
      {"Europe/Berlin", "2024-10-27T00:59:00Z", 27, 2, 59, 120},
      {"Europe/Berlin", "2024-10-27T01:00:00Z", 27, 2, 0, 60},
      // New York springs forward at 07:00 UTC on 10 March 2024.
      {"America/New_York", "2024-03-10T06:59:00Z", 10, 1, 59, -300},
      {"America/New_York", "2024-03-10T07:00:00Z", 10, 3, 0, -240},
      {"America/New_York", "2024-03-11T04:30:00Z", 11, 0, 30, -240},
      {"UTC", "2024-03-10T07:00:00Z", 10, 7, 0, 0},
  };
  for (const Row& row : rows) {
    WallClock wall = wallClock(at(row.instant), row.zone);
    EXPECT_EQ(wall.day, row.day) << row.zone << " " << row.instant;
    EXPECT_EQ(wall.hour, row.hour) << row.zone << " " << row.instant;
    EXPECT_EQ(wall.minute, row.minute) << row.zone << " " << row.instant;
    EXPECT_EQ(wall.offsetMinutes, row.offset) << row.zone << " " << row.instant;
  }
}

TEST(WallClock, GivesAllFieldsAndIsoWeekday) {
  // Berlin is one hour ahead on this date, so the day and the weekday must roll over together with
  // the hour.
  WallClock wall = wallClock(at("2024-03-10T23:30:15.250Z"), "Europe/Berlin");
  EXPECT_EQ(wall.year, 2024);
  EXPECT_EQ(wall.month, 3);
  EXPECT_EQ(wall.day, 11);
  EXPECT_EQ(wall.weekday, 1);  // Monday
  EXPECT_EQ(wall.hour, 0);
  EXPECT_EQ(wall.minute, 30);
  EXPECT_EQ(wall.second, 15);
  EXPECT_EQ(wall.millisecond, 250);
}

TEST_F(DeviceZoneTest, NoZoneMeansTheDeviceZone) {
  setDeviceZone("Asia/Tokyo");
  EXPECT_EQ(deviceZone(), "Asia/Tokyo");
  // Tokyo is nine hours ahead of UTC: 09:00 becomes 18:00.
  EXPECT_EQ(wallClock(at("2024-03-04T09:00:00Z"), std::nullopt).hour, 18);
}

TEST_F(DeviceZoneTest, UnknownZoneFallsBackToTheDeviceZone) {
  setDeviceZone("Asia/Tokyo");
  EXPECT_FALSE(isKnownZone("Europe/Atlantis"));
  EXPECT_EQ(wallClock(at("2024-03-04T09:00:00Z"), "Europe/Atlantis").hour, 18);
  EXPECT_EQ(wallClock(at("2024-03-04T09:00:00Z"), "").hour, 18);
}

TEST_F(DeviceZoneTest, UnknownDeviceZoneFallsBackToUtc) {
  setDeviceZone("Nowhere/Special");
  EXPECT_EQ(wallClock(at("2024-03-04T09:00:00Z"), std::nullopt).hour, 9);
  EXPECT_EQ(wallClock(at("2024-03-04T09:00:00Z"), "Europe/Atlantis").hour, 9);
}

TEST_F(DeviceZoneTest, DefaultHonoursTzInItsUsualForms) {
  const char* saved = std::getenv("TZ");
  // Copied at once, because changing the environment can invalidate the pointer from getenv.
  std::string before = saved ? saved : "";
  struct Row {
    const char* tz;
    const char* zone;  // "" = whatever the system is set to
  } rows[] = {
      {"Asia/Tokyo", "Asia/Tokyo"},
      {":America/New_York", "America/New_York"},
      {"/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
      {"CET-1CEST", ""},  // a POSIX rule, not a zone name
      {"Nowhere/Special", ""},
  };
  for (const Row& row : rows) {
    ::unsetenv("TZ");
    // Setting the empty name again after each change of TZ makes the default be worked out anew.
    // The first time, without TZ, gives the system's zone, which is expected wherever a TZ value
    // names no zone.
    setDeviceZone("");
    std::string system = deviceZone();
    ::setenv("TZ", row.tz, 1);
    setDeviceZone("");
    EXPECT_EQ(deviceZone(), *row.zone ? row.zone : system) << row.tz;
  }
  // Runs before TearDown, so the default set there follows the original TZ again. `saved` serves
  // only to tell an unset variable from an empty one.
  saved ? ::setenv("TZ", before.c_str(), 1) : ::unsetenv("TZ");
}

TEST_F(DeviceZoneTest, DefaultDeviceZoneIsAKnownZone) {
  setDeviceZone("");
  EXPECT_TRUE(isKnownZone(deviceZone())) << deviceZone();
}

}  // namespace
}  // namespace zelk::core
