/*
 * Renders durations and instants as English text. Durations first pass through one clamp to whole
 * seconds and are then split by integer division, while instants are first turned into a wall
 * clock in the zone, from which the date, the time or the greeting is picked. The names come from
 * fixed tables, so the output does not depend on the process locale.
 */
#include "core/formats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace zelk::core {
namespace {

// Ordered from Monday to match ISO weekday numbers; moving an entry would shift the printed names.
constexpr std::array<std::string_view, 7> weekdayNames{
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 7> weekdayShort{"Mon", "Tue", "Wed", "Thu",
                                                       "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 12> monthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// September keeps four letters in British short dates.
constexpr std::array<std::string_view, 12> monthShort{"Jan", "Feb", "Mar",  "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};

// Whole seconds of max(0, seconds), rounded down; NaN reads as zero and absurd sizes are
// held to a figure that still prints.
std::int64_t wholeSeconds(double seconds) {
  constexpr double limit = 1e15;
  // Written as a negated comparison because each comparison with NaN is false, so NaN takes this
  // exit too. The upper limit below keeps the conversion to a 64-bit integer in range.
  if (!(seconds > 0)) return 0;
  return static_cast<std::int64_t>(std::floor(std::min(seconds, limit)));
}

std::optional<WallClock> wallOf(const Instant& instant, ZoneName zone) {
  std::optional<EpochMs> ms = instant.ms();
  if (!ms) return std::nullopt;
  return wallClock(*ms, zone);
}

std::string dateText(const Instant& instant, ZoneName zone, bool full) {
  std::optional<WallClock> wall = wallOf(instant, zone);
  if (!wall) return {};
  // Weekday and month count from 1 and the tables from 0, hence the subtraction.
  std::string_view weekday = (full ? weekdayNames : weekdayShort)[wall->weekday - 1];
  std::string_view month = (full ? monthNames : monthShort)[wall->month - 1];
  return std::string(weekday) + ", " + std::to_string(wall->day) + " " + std::string(month);
}

}  // namespace

std::string formatTimer(double seconds) {
  std::int64_t s = wholeSeconds(seconds);
  char out[32];
  // Hours take all that is left above the minutes, so they may grow past two digits. 3725 seconds
  // give 1 hour, then 125 / 60 = 2 minutes and 5 seconds: 01:02:05.
  std::snprintf(out, sizeof out, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s % 3600 / 60), static_cast<long long>(s % 60));
  return out;
}

std::string formatDuration(double seconds) {
  // Rounding down happens before the split, so 3599.9 seconds read 59m, not 1h 00m; 3900 seconds
  // are 65 minutes and read 1h 05m.
  std::int64_t minutes = wholeSeconds(seconds) / 60;
  std::int64_t hours = minutes / 60;
  char out[32];
  if (hours > 0)
    std::snprintf(out, sizeof out, "%lldh %02lldm", static_cast<long long>(hours),
                  static_cast<long long>(minutes % 60));
  else
    std::snprintf(out, sizeof out, "%lldm", static_cast<long long>(minutes));
  return out;
}

std::string formatClockTime(const Instant& instant, ZoneName zone) {
  std::optional<WallClock> wall = wallOf(instant, zone);
  if (!wall) return {};
  int hour = wall->hour % 24;
  // Hours 0 and 12 both leave no remainder and must show as 12: 0:05 becomes 12:05 AM, 12:05
  // becomes 12:05 PM and 13:05 becomes 1:05 PM.
  int twelve = hour % 12 == 0 ? 12 : hour % 12;
  char out[16];
  std::snprintf(out, sizeof out, "%d:%02d %s", twelve, wall->minute, hour < 12 ? "AM" : "PM");
  return out;
}

std::string formatLongDate(const Instant& instant, ZoneName zone) {
  return dateText(instant, zone, true);
}

std::string formatShortDate(const Instant& instant, ZoneName zone) {
  return dateText(instant, zone, false);
}

std::string greetingFor(const Instant& instant, ZoneName zone) {
  std::optional<WallClock> wall = wallOf(instant, zone);
  if (!wall) return {};
  int hour = wall->hour % 24;
  if (hour < 12) return std::string(goodMorning);
  if (hour < 18) return std::string(goodAfternoon);
  return std::string(goodEvening);
}

}  // namespace zelk::core
