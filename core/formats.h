#pragma once
// Every figure and date the user reads, spelled out in full in English: 12-hour clock
// times (9:05 AM), dates in British order (Monday, 3 March). Durations are seconds and may
// be fractional or negative; negatives read as zero. An unreadable instant gives empty text.

#include <string>
#include <string_view>

#include "core/instant.h"
#include "core/zone.h"

namespace zelk::core {

std::string formatTimer(double seconds);     // 01:02:05; hours not capped (100:00:00)
std::string formatDuration(double seconds);  // 1h 05m, 45m; seconds dropped
std::string formatClockTime(const Instant& instant, ZoneName zone);  // 9:05 AM
std::string formatLongDate(const Instant& instant, ZoneName zone);   // Monday, 3 March
std::string formatShortDate(const Instant& instant, ZoneName zone);  // Mon, 3 Mar

inline constexpr std::string_view goodMorning = "Good morning";
inline constexpr std::string_view goodAfternoon = "Good afternoon";
inline constexpr std::string_view goodEvening = "Good evening";

// By the wall-clock hour: morning before 12, afternoon 12-17, evening from 18.
std::string greetingFor(const Instant& instant, ZoneName zone);

}  // namespace zelk::core
