/*
 * Checks the lookup from Windows time zone keys to IANA zone names, with keys that must be found
 * and others that must not; a miss gives empty text, whether the case differs, the name is unknown
 * or the key is empty.
 */
#include "core/windows_zones.h"

#include <gtest/gtest.h>

namespace zelk::core {
namespace {

TEST(WindowsZones, MapsTheSystemsKeysToIanaZones) {
  EXPECT_EQ(ianaZoneForWindowsKey("W. Europe Standard Time"), "Europe/Berlin");
  EXPECT_EQ(ianaZoneForWindowsKey("Eastern Standard Time"), "America/New_York");
  EXPECT_EQ(ianaZoneForWindowsKey("Tokyo Standard Time"), "Asia/Tokyo");
  EXPECT_EQ(ianaZoneForWindowsKey("AUS Eastern Standard Time"), "Australia/Sydney");
  EXPECT_EQ(ianaZoneForWindowsKey("UTC"), "Etc/UTC");
  EXPECT_EQ(ianaZoneForWindowsKey("w. europe standard time"), "");  // keys are exact
  EXPECT_EQ(ianaZoneForWindowsKey("Atlantis Standard Time"), "");
  EXPECT_EQ(ianaZoneForWindowsKey(""), "");
}

}  // namespace
}  // namespace zelk::core
