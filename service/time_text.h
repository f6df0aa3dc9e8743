#pragma once
// Instants, calendar dates and zones as the service reads and writes them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::service {

using EpochMs = std::int64_t;

// The service's own clock.
EpochMs systemNowMs();

// ISO-8601 date and time of day with hours and minutes, optional seconds and fraction,
// ending in "Z" or a numeric offset (+hh:mm or +hhmm). Impossible dates and times are refused.
std::optional<EpochMs> parseDateTime(std::string_view text);

// UTC with milliseconds and "Z": 2024-03-04T09:05:00.000Z
std::string formatInstant(EpochMs ms);

// An instant that formatInstant writes as text parseDateTime reads back: years 1970 to 9999.
// An offset can carry a date-time of year 0 or 9999 outside that range.
bool isStorableInstant(EpochMs ms);

// YYYY-MM-DD naming a real calendar day.
bool isCalendarDate(std::string_view text);

// HH:MM, two digits each.
bool isClockText(std::string_view text);

bool isKnownZone(const std::string& zone);

// The calendar date of an instant in the named zone; an unknown zone counts as UTC.
std::string localDate(EpochMs ms, const std::string& zone);

// The wall-clock time of an instant in the named zone, HH:MM; an unknown zone counts as UTC.
std::string localClock(EpochMs ms, const std::string& zone);

}  // namespace zelk::service
