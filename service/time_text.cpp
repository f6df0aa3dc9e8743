/*
 * Converts between text and milliseconds since 1970 in UTC, and shows such instants as a date or
 * clock time in a named zone. Parsing reads fixed positions through a digit helper, then has the
 * date library confirm that the day exists. Malformed text yields an empty result or false instead
 * of an exception, and a failed zone lookup makes the local formatters fall back to UTC.
 */
#include "service/time_text.h"

#include <date/date.h>
#include <date/tz.h>

#include <chrono>
#include <cstdio>

namespace zelk::service {
namespace {

// Checks the length first, so `pos` may lie at or past the end of the text. On failure `out` can
// be untouched or hold part of a number; read it only after true.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

std::optional<date::sys_days> calendarDay(int y, int m, int d) {
  date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(m)},
                           date::day{static_cast<unsigned>(d)}};
  // Must come before the conversion, which would carry 30 February 2024 over to 1 March.
  if (!ymd.ok()) return std::nullopt;
  return date::sys_days{ymd};
}

const date::time_zone* findZone(const std::string& zone) {
  try {
    return date::locate_zone(zone);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

EpochMs systemNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<EpochMs> parseDateTime(std::string_view t) {
  int y, mo, d, h, mi, s = 0;
  // The size test has to precede the indexed reads; 16 is the length up to the minutes, as in
  // 2024-03-04T09:05.
  if (!digits(t, 0, 4, y) || t.size() < 16 || t[4] != '-' || !digits(t, 5, 2, mo) || t[7] != '-' ||
      !digits(t, 8, 2, d) || t[10] != 'T' || !digits(t, 11, 2, h) || t[13] != ':' ||
      !digits(t, 14, 2, mi))
    return std::nullopt;
  std::size_t pos = 16;
  EpochMs fractionMs = 0;
  if (pos < t.size() && t[pos] == ':') {
    if (!digits(t, pos + 1, 2, s)) return std::nullopt;
    pos += 3;
    if (pos < t.size() && t[pos] == '.') {
      ++pos;
      std::size_t first = pos;
      // Weight of the next digit: ".5" gives 5 * 100 = 500, and ".123456" gives 100 + 20 + 3,
      // after which the weight is 0.
      int scale = 100;
      while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
        fractionMs += (t[pos] - '0') * scale;  // beyond milliseconds the digits are dropped
        scale /= 10;
        ++pos;
      }
      if (pos == first) return std::nullopt;
    }
  }
  if (pos >= t.size()) return std::nullopt;
  int offsetMinutes = 0;
  if (t[pos] == 'Z') {
    ++pos;
  } else if (t[pos] == '+' || t[pos] == '-') {
    int sign = t[pos] == '-' ? -1 : 1;
    int oh, om;
    if (!digits(t, pos + 1, 2, oh)) return std::nullopt;
    std::size_t mpos = pos + 3;
    if (mpos < t.size() && t[mpos] == ':') ++mpos;
    if (!digits(t, mpos, 2, om) || oh > 23 || om > 59) return std::nullopt;
    offsetMinutes = sign * (oh * 60 + om);
    pos = mpos + 2;
  } else {
    return std::nullopt;
  }
  // Text left over after the offset is refused, and so are hour 24 and second 60.
  if (pos != t.size() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  auto day = calendarDay(y, mo, d);
  if (!day) return std::nullopt;
  EpochMs days = day->time_since_epoch().count();
  // The offset is subtracted to reach UTC: 10:05+01:00 is 605 - 60 = 545 minutes, or 09:05.
  return ((days * 24 + h) * 60 + mi - offsetMinutes) * 60'000LL + s * 1000LL + fractionMs;
}

std::string formatInstant(EpochMs ms) {
  using namespace std::chrono;
  // The millisecond precision of the time point makes %S print three decimals.
  date::sys_time<milliseconds> tp{milliseconds{ms}};
  return date::format("%Y-%m-%dT%H:%M:%SZ", tp);
}

bool isStorableInstant(EpochMs ms) {
  constexpr EpochMs endOf9999 = 253402300800000;  // 10000-01-01T00:00:00Z
  return ms >= 0 && ms < endOf9999;
}

bool isCalendarDate(std::string_view t) {
  int y, m, d;
  return t.size() == 10 && digits(t, 0, 4, y) && t[4] == '-' && digits(t, 5, 2, m) && t[7] == '-' &&
         digits(t, 8, 2, d) && calendarDay(y, m, d).has_value();
}

bool isClockText(std::string_view t) {
  int h, m;
  return t.size() == 5 && digits(t, 0, 2, h) && t[2] == ':' && digits(t, 3, 2, m);
}

bool isKnownZone(const std::string& zone) {
  return !zone.empty() && findZone(zone) != nullptr;
}

std::string localDate(EpochMs ms, const std::string& zone) {
  using namespace std::chrono;
  date::sys_time<milliseconds> tp{milliseconds{ms}};
  const date::time_zone* tz = findZone(zone);
  if (tz == nullptr) return date::format("%F", tp);
  return date::format("%F", date::zoned_time<milliseconds>{tz, tp}.get_local_time());
}

std::string localClock(EpochMs ms, const std::string& zone) {
  using namespace std::chrono;
  // floor rounds towards the past also before 1970: -1 ms falls in minute 23:59, where truncation
  // would give 00:00.
  date::sys_time<minutes> tp{floor<minutes>(milliseconds{ms})};
  const date::time_zone* tz = findZone(zone);
  if (tz == nullptr) return date::format("%H:%M", tp);
  return date::format("%H:%M", date::zoned_time<minutes>{tz, tp}.get_local_time());
}

}  // namespace zelk::service
