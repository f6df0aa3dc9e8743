// The reader of compiled zone files that the Windows build uses, checked against date/tz over
// the same files, and its POSIX rules on their own.
#include "core/tzif.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/instant.h"

namespace zelk::core {
namespace {

const std::filesystem::path zoneinfo = "/usr/share/zoneinfo";

std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int64_t at(const char* text) {
  return *parseInstant(text) / 1000;
}

TEST(TzifZone, AgreesWithTheTzDatabaseForEveryZoneFrom1900To2037) {
  int zones = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(zoneinfo)) {
    const std::string name = entry.path().lexically_relative(zoneinfo).generic_string();
    if (!entry.is_regular_file() || name.starts_with("posix") || name.starts_with("right") ||
        name.find('.') != std::string::npos || bytesOf(entry.path()).substr(0, 4) != "TZif")
      continue;
    const date::time_zone* reference = nullptr;
    try {
      reference = date::locate_zone(name);
    } catch (const std::exception&) {
      continue;  // a file date/tz does not list (localtime, posixrules)
    }
    SCOPED_TRACE(name);
    std::optional<TzifZone> zone = TzifZone::parse(bytesOf(entry.path()));
    ASSERT_TRUE(zone.has_value());
    ++zones;
    // Every 61 days and 7 hours, so that each month and hour of the day comes round. Past
    // 2037 date/tz repeats the last transition instead of following the file's footer rule,
    // so the footer is checked against known dates below.
    for (std::int64_t t = at("1900-01-01T00:00:00Z"); t < at("2037-01-01T00:00:00Z");
         t += 61 * 86400 + 7 * 3600) {
      const auto expected = reference->get_info(date::sys_seconds{std::chrono::seconds{t}}).offset;
      ASSERT_EQ(zone->offsetAt(t), expected.count()) << formatInstant(t * 1000);
    }
  }
  EXPECT_GT(zones, 300);
}

TEST(TzifZone, ChangesAtTheExactSecond) {
  auto berlin = TzifZone::parse(bytesOf(zoneinfo / "Europe/Berlin"));
  ASSERT_TRUE(berlin);
  // 2024 from the transitions, 2050 from the footer rule.
  EXPECT_EQ(berlin->offsetAt(at("2024-03-31T00:59:59Z")), 3600);
  EXPECT_EQ(berlin->offsetAt(at("2024-03-31T01:00:00Z")), 7200);
  EXPECT_EQ(berlin->offsetAt(at("2050-03-27T00:59:59Z")), 3600);
  EXPECT_EQ(berlin->offsetAt(at("2050-03-27T01:00:00Z")), 7200);
  EXPECT_EQ(berlin->offsetAt(at("2050-10-30T00:59:59Z")), 7200);
  EXPECT_EQ(berlin->offsetAt(at("2050-10-30T01:00:00Z")), 3600);
}

TEST(TzifZone, RefusesWhatIsNoZoneFile) {
  const std::string berlin = bytesOf(zoneinfo / "Europe/Berlin");
  EXPECT_FALSE(TzifZone::parse(""));
  EXPECT_FALSE(TzifZone::parse("TZif2 and then nothing much"));
  EXPECT_FALSE(TzifZone::parse("XXif" + berlin.substr(4)));
  EXPECT_FALSE(TzifZone::parse(berlin.substr(0, berlin.size() / 2)));
}

TEST(PosixZoneRule, ReadsTheFormsZoneFilesUse) {
  struct Case {
    const char* rule;
    const char* instant;
    int offset;
  };
  const Case cases[] = {
      {"UTC0", "2024-07-01T00:00:00Z", 0},
      {"<+0330>-3:30", "2024-07-01T00:00:00Z", 12600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-03-31T00:59:59Z", 3600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-03-31T01:00:00Z", 7200},
      {"EST5EDT,M3.2.0,M11.1.0", "2024-03-10T06:59:59Z", -18000},
      {"EST5EDT,M3.2.0,M11.1.0", "2024-03-10T07:00:00Z", -14400},
      {"EST5EDT,M3.2.0,M11.1.0", "2024-11-03T05:59:59Z", -14400},
      {"EST5EDT,M3.2.0,M11.1.0", "2024-11-03T06:00:00Z", -18000},
      {"EST5EDT", "2024-07-01T00:00:00Z", -14400},  // the US dates when none are given
      // Daylight time across the new year, in the southern hemisphere.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2024-01-01T00:00:00Z", 39600},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2024-07-01T00:00:00Z", 36000},
      // Hours past midnight and before it, as Israel's and Greenland's rules have them.
      {"IST-2IDT,M3.4.4/26,M10.5.0", "2024-03-29T00:00:00Z", 10800},
      {"IST-2IDT,M3.4.4/26,M10.5.0", "2024-03-28T23:59:59Z", 7200},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2024-03-31T00:59:59Z", -7200},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2024-03-31T01:00:00Z", -3600},
      // Julian days: J60 is 1 March even in a leap year, 59 is 29 February in one.
      {"XST0XDT,J60/0,J300/0", "2024-03-01T00:00:00Z", 3600},
      {"XST0XDT,J60/0,J300/0", "2024-02-29T23:59:59Z", 0},
      {"XST0XDT,59/0,300/0", "2024-02-29T00:00:00Z", 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " at " + c.instant);
    auto rule = parsePosixZoneRule(c.rule);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->offsetAt(at(c.instant)), c.offset);
  }
  for (const char* bad : {"", "CE-1", "CET", "CET-1CEST,M3.5.0", "CET-1CEST,M13.5.0,M10.5.0",
                          "CET-1CEST,M3.6.0,M10.5.0", "<+03-3", "CET-1CEST,M3.5.0,M10.5.0/3x"})
    EXPECT_FALSE(parsePosixZoneRule(bad)) << bad;
}

}  // namespace
}  // namespace zelk::core
