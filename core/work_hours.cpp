/*
 * Reads the settings' clock texts as minutes after midnight and compares them with the weekday and
 * minute of an instant in a zone. The zone conversion is left to zonedWeekdayMinute, and the
 * launch decision puts a status check in front of the same window test. Nothing is kept between
 * calls, so changed settings count from the next call on.
 */
#include "core/work_hours.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/calendar.h"

namespace zelk::core {
namespace {

std::optional<long long> readPiece(std::string_view piece) {
  if (piece.empty()) return 0;
  long long value = 0;
  auto [end, err] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // from_chars stops at the first character it cannot use, so the end check is what refuses "9x";
  // "-5" parses and falls to the sign check.
  if (err != std::errc{} || end != piece.data() + piece.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> parseClockMinutes(std::string_view text) {
  std::size_t colon = text.find(':');
  std::string_view hoursText = text.substr(0, colon);
  std::string_view minutesText =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  std::optional<long long> hours = readPiece(hoursText);
  std::optional<long long> minutes = readPiece(minutesText);
  if (!hours || !minutes) return std::nullopt;
  if (*hours > std::numeric_limits<int>::max() / 60) return std::nullopt;
  // Minutes are not held below 60 nor hours below 24: "9:75" gives 615 and "24:00" gives 1440.
  long long total = *hours * 60 + *minutes;
  if (total > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(total);
}

bool isWithinWorkHours(const Instant& instant, ZoneName zone, const WorkSettings& settings) {
  std::optional<WeekdayMinute> when = zonedWeekdayMinute(instant, zone);
  if (!when) return false;
  const auto& days = settings.workDays;
  if (std::find(days.begin(), days.end(), when->weekday) == days.end()) return false;
  std::optional<int> start = parseClockMinutes(settings.workdayStart);
  std::optional<int> end = parseClockMinutes(settings.workdayEnd);
  if (!start || !end) return false;
  return when->minute >= *start && when->minute < *end;
}

bool shouldShowOnLaunch(WorkStatus status, const Instant& instant, ZoneName zone,
                        const WorkSettings& settings) {
  return status == WorkStatus::NotStarted && isWithinWorkHours(instant, zone, settings);
}

}  // namespace zelk::core
