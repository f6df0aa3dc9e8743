/*
 * Turns an instant into zone-local facts by way of its wall clock, and finds week starts by day
 * arithmetic on text dates. The week calculation needs no zone: it parses a date, counts back
 * whole days and shares its formatter with the local date.
 */
#include "core/calendar.h"

#include <date/date.h>

#include <charconv>
#include <cstdio>

namespace zelk::core {
namespace {

std::string formatDate(int year, unsigned month, unsigned day) {
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", year, month, day);
  return out;
}

std::optional<date::year_month_day> parseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t pos, std::size_t len) -> std::optional<int> {
    int value = 0;
    auto [end, err] = std::from_chars(text.data() + pos, text.data() + pos + len, value);
    if (err != std::errc{} || end != text.data() + pos + len) return std::nullopt;
    return value;
  };
  auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
  // from_chars accepts a minus sign, so "-1" can pass as a month; this test must come before the
  // casts to unsigned.
  if (!y || !m || !d || *m < 0 || *d < 0) return std::nullopt;
  date::year_month_day ymd{date::year{*y}, date::month{static_cast<unsigned>(*m)},
                           date::day{static_cast<unsigned>(*d)}};
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

}  // namespace

std::string localDate(const Instant& instant, ZoneName zone) {
  std::optional<EpochMs> ms = instant.ms();
  if (!ms) return {};
  WallClock wall = wallClock(*ms, zone);
  return formatDate(wall.year, static_cast<unsigned>(wall.month), static_cast<unsigned>(wall.day));
}

std::string weekStart(std::string_view text) {
  std::optional<date::year_month_day> ymd = parseDate(text);
  if (!ymd) return {};
  date::sys_days day{*ymd};
  // ISO numbers run from 1 for Monday to 7 for Sunday, so Monday steps back 0 days and Sunday 6:
  // 2024-03-03 gives 2024-02-26.
  date::sys_days monday = day - date::days{date::weekday{day}.iso_encoding() - 1};
  date::year_month_day out{monday};
  return formatDate(static_cast<int>(out.year()), static_cast<unsigned>(out.month()),
                    static_cast<unsigned>(out.day()));
}

std::optional<WeekdayMinute> zonedWeekdayMinute(const Instant& instant, ZoneName zone) {
  std::optional<EpochMs> ms = instant.ms();
  if (!ms) return std::nullopt;
  WallClock wall = wallClock(*ms, zone);
  // The remainder folds an hour of 24 into 0; 23:59 gives 1439.
  return WeekdayMinute{wall.weekday, (wall.hour % 24) * 60 + wall.minute};
}

}  // namespace zelk::core
