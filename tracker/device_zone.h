#pragma once
// The operating system's IANA zone name for the signed-in user.

#include <string>

namespace zelk::tracker {

// On Linux: the zone that TZ names when TZ is set (a leading ':' or a path into a zoneinfo
// folder is allowed), else the zone that /etc/localtime links to. Empty when the system's
// zone has no IANA name we can read (TZ holding a POSIX rule such as "CET-1CEST", a copied
// rather than linked /etc/localtime) or the tz database does not know the name: callers then
// leave the user's zone alone rather than guess one. The aliases of UTC ("Etc/UTC", ...) are
// given as "UTC". On Windows the zone of the system's time-zone key, by CLDR's windowsZones
// table, when TZ is not set.
std::string systemTimezone();

}  // namespace zelk::tracker
