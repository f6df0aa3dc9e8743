#pragma once
// The zone seam: the only place that knows where time-zone rules come from. Everything
// else asks it for the wall clock of an instant in a named IANA zone. On Linux the rules
// come from the system tz database (through date/tz); another platform can answer the same
// two questions from its own zone library.
//
// Fallback: a zone name the database does not know is read as no name at all, i.e. the
// device's zone; if the device's zone is itself unknown, UTC. A wrong name in a profile
// therefore shows the PC's own clock rather than an error or a stop.

#include <optional>
#include <string>
#include <string_view>

#include "core/instant.h"

namespace zelk::core {

// An IANA name ("Europe/Berlin", "UTC"), or none for the device's zone.
using ZoneName = std::optional<std::string_view>;

struct WallClock {
  int year = 1970;
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int weekday = 4;  // ISO: 1 = Monday ... 7 = Sunday
  int hour = 0;     // 0-23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int offsetMinutes = 0;  // east of UTC, daylight saving included
};

// Wall-clock fields of an instant in the zone (see the fallback above).
WallClock wallClock(EpochMs ms, ZoneName zone);

// Whether the tz database knows the name.
bool isKnownZone(std::string_view name);

// The device's zone name. Until the program sets it, it is taken from TZ when that names
// a known zone, else from the system's configured zone, else "UTC".
std::string deviceZone();
// Sets the device's zone for the rest of the run; an empty name restores the default.
void setDeviceZone(std::string name);

}  // namespace zelk::core
