#include "tracker/device_zone.h"
#include "core/zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace zelk::tracker {
namespace {

// Sets TZ (or unsets it, for none) for one test and puts the old value back afterwards.
class ScopedTz {
 public:
  explicit ScopedTz(std::optional<std::string> value) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    if (value)
      setenv("TZ", value->c_str(), 1);
    else
      unsetenv("TZ");
  }
  ~ScopedTz() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
  }

 private:
  std::optional<std::string> old_;
};

TEST(SystemTimezone, TzNamesTheZoneWhenSet) {
  struct Case {
    const char* tz;
    const char* zone;
  };
  const Case cases[] = {
      {"Europe/Berlin", "Europe/Berlin"},
      {":Asia/Tokyo", "Asia/Tokyo"},
      {"/usr/share/zoneinfo/America/New_York", "America/New_York"},
#ifndef _WIN32      // Windows keeps no empty variable
      {"", "UTC"},  // the C library reads an empty TZ as UTC
#endif
      {"Etc/UTC", "UTC"},  // an alias of UTC is UTC
      {"CET-1CEST", ""},   // a POSIX rule has no IANA name
      {"Not/AZone", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    ScopedTz tz(c.tz);
    EXPECT_EQ(systemTimezone(), c.zone);
  }
}

#ifdef _WIN32
TEST(SystemTimezone, WithoutTzTheZoneOfTheWindowsKey) {
  ScopedTz tz(std::nullopt);
  const std::string zone = systemTimezone();
  EXPECT_FALSE(zone.empty());
  EXPECT_TRUE(core::isKnownZone(zone)) << zone;
}
#else
TEST(SystemTimezone, WithoutTzTheZoneThatLocaltimeLinksTo) {
  ScopedTz tz(std::nullopt);
  std::error_code error;
  auto target = std::filesystem::read_symlink("/etc/localtime", error);
  if (error) {
    EXPECT_EQ(systemTimezone(), "");  // a copied file names no zone
    return;
  }
  const std::string zone = systemTimezone();
  EXPECT_TRUE(target.string().ends_with(zone) ||
              (zone == "UTC" && target.string().ends_with("Etc/UTC")))
      << target;
  EXPECT_FALSE(systemTimezone().empty());
}
#endif

}  // namespace
}  // namespace zelk::tracker
