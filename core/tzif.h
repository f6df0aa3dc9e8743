#pragma once
// A reader of compiled zone files (TZif, RFC 8536): the transitions of one zone, and the POSIX
// rule in the file's footer for the instants after the last of them.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zelk::core {

// A POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3"), offsets east of UTC in seconds.
struct PosixZoneRule {
  // A day of the year: Mm.w.d (month, week 1-5 with 5 the last, weekday 0 = Sunday), Jn
  // (1-365, 29 February never counted) or n (0-365).
  struct Day {
    enum class Kind { MonthWeekDay, JulianNoLeap, JulianZero } kind = Kind::MonthWeekDay;
    int month = 0, week = 0, weekday = 0, day = 0;
  };
  int standardOffset = 0;
  bool hasDaylight = false;
  int daylightOffset = 0;
  Day start, end;
  int startTime = 7200, endTime = 7200;  // local time of the change, seconds (may be < 0 or > 24 h)

  int offsetAt(std::int64_t utcSeconds) const;
};

std::optional<PosixZoneRule> parsePosixZoneRule(std::string_view text);

class TzifZone {
 public:
  // Parses a file's bytes; none when they are not a zone file this reader understands.
  static std::optional<TzifZone> parse(std::string_view bytes);

  int offsetAt(std::int64_t utcSeconds) const;

 private:
  std::vector<std::int64_t> transitions_;  // ascending
  std::vector<std::uint8_t> typeAfter_;    // local time type from each transition on
  std::vector<int> typeOffsets_;
  std::optional<PosixZoneRule> footer_;
};

}  // namespace zelk::core
