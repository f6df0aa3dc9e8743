#pragma once
// What a zone backend answers for core/zone.cpp: the system tz database through date/tz on
// Linux, the zone files the program carries on Windows.

#include <optional>
#include <string>
#include <string_view>

#include "core/instant.h"

namespace zelk::core::zone_source {

// Offset from UTC (east positive, daylight saving included) of the named zone at the instant;
// none when the name is not a zone the source knows.
std::optional<int> offsetSeconds(std::string_view name, EpochMs ms);

// The zone the operating system is set to, by IANA name; empty when it has none we know.
std::string systemZoneName();

}  // namespace zelk::core::zone_source
