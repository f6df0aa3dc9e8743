#pragma once
// Calendar questions about instants: the local date, the Monday of a week, the weekday and
// minute of day. Unreadable instants give empty text or no value.

#include <optional>
#include <string>
#include <string_view>

#include "core/instant.h"
#include "core/zone.h"

namespace zelk::core {

// YYYY-MM-DD of the instant's wall clock in the zone; empty for an unreadable instant.
std::string localDate(const Instant& instant, ZoneName zone);

// The Monday on or before a YYYY-MM-DD date; empty when the text is not such a date.
std::string weekStart(std::string_view date);

struct WeekdayMinute {
  int weekday = 1;  // ISO: 1 = Monday ... 7 = Sunday
  int minute = 0;   // minute of the day, 0-1439
  bool operator==(const WeekdayMinute&) const = default;
};

std::optional<WeekdayMinute> zonedWeekdayMinute(const Instant& instant, ZoneName zone);

}  // namespace zelk::core
