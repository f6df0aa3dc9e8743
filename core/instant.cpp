/*
 * Converts between timestamp text and milliseconds since the Unix epoch. Parsing moves a cursor
 * from left to right through date, time and offset, refuses leftover text, checks the ranges and
 * only then does the arithmetic. Formatting goes the other way and writes UTC with three decimals,
 * so an offset given in the input is not kept.
 */
#include "core/instant.h"

#include <date/date.h>

#include <chrono>

namespace zelk::core {
namespace {

// A small cursor over the text; each reader either consumes what it expects or fails.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  bool digits(int count, int& value) {
    // The position never passes the end, so this subtraction cannot wrap. On failure the position
    // stays put, but value may already hold part of the number.
    if (text_.size() - pos_ < static_cast<std::size_t>(count)) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return true;
  }

  bool accept(char c) {
    // The end test tells a real NUL character in the text from the one peek returns at the end.
    if (peek() != c || atEnd()) return false;
    ++pos_;
    return true;
  }

  // Milliseconds of a fraction of a second: the first three digits, the rest cut off.
  bool fractionMs(int& ms) {
    ms = 0;
    int count = 0;
    while (!atEnd() && peek() >= '0' && peek() <= '9') {
      if (count < 3) ms = ms * 10 + (peek() - '0');
      ++count;
      ++pos_;
    }
    // Short fractions are scaled up: "5" means 500 ms and "25" means 250, while "1239" stops at
    // 123. Further digits are still consumed so that the offset comes next.
    for (int i = count; i < 3; ++i) ms *= 10;
    return count > 0;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Offset east of UTC in minutes: "Z", "+hh:mm", "+hhmm" or "+hh".
std::optional<int> readOffset(Reader& in) {
  if (in.accept('Z') || in.accept('z')) return 0;
  int sign = 0;
  if (in.accept('+'))
    sign = 1;
  else if (in.accept('-'))
    sign = -1;
  else
    return std::nullopt;
  int hours = 0, minutes = 0;
  if (!in.digits(2, hours)) return std::nullopt;
  if (!in.atEnd()) {
    // The colon is optional, so the result is ignored; once anything follows the hours, two minute
    // digits are required.
    in.accept(':');
    if (!in.digits(2, minutes)) return std::nullopt;
  }
  if (hours > 23 || minutes > 59) return std::nullopt;
  // The sign covers hours and minutes together: "-03:30" gives -210.
  return sign * (hours * 60 + minutes);
}

}  // namespace

std::optional<EpochMs> parseInstant(std::string_view text) {
  Reader in(text);
  int year, month, day, hour, minute, second = 0, ms = 0;
  if (!in.digits(4, year) || !in.accept('-') || !in.digits(2, month) || !in.accept('-') ||
      !in.digits(2, day))
    return std::nullopt;
  if (!in.accept('T') && !in.accept('t') && !in.accept(' ')) return std::nullopt;
  if (!in.digits(2, hour) || !in.accept(':') || !in.digits(2, minute)) return std::nullopt;
  // Seconds may be left out, but a fraction is read only after them, and its separator needs at
  // least one digit behind it.
  if (in.accept(':')) {
    if (!in.digits(2, second)) return std::nullopt;
    if ((in.accept('.') || in.accept(',')) && !in.fractionMs(ms)) return std::nullopt;
  }
  std::optional<int> offset = readOffset(in);
  if (!offset || !in.atEnd()) return std::nullopt;

  date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                           date::day{static_cast<unsigned>(day)}};
  // The date must be known to be valid before it becomes a day count below. Hour 24 and second 60
  // are refused.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

  using namespace std::chrono;
  auto local =
      date::sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} + milliseconds{ms};
  // Local time is ahead of UTC by the offset, so it is subtracted: 10:00+02:00 becomes 08:00 UTC.
  return (local - minutes{*offset}).time_since_epoch() / milliseconds{1};
}

std::string formatInstant(EpochMs ms) {
  using namespace std::chrono;
  date::sys_time<milliseconds> t{milliseconds{ms}};
  // Floor rounds towards the past, which keeps the time of day non-negative before 1970: -1 ms
  // falls on 1969-12-31 with 86399999 ms of the day, printed as 23:59:59.999.
  auto day = date::floor<date::days>(t);
  date::year_month_day ymd{day};
  const std::int64_t msOfDay = (t - day).count();
  const int year = static_cast<int>(ymd.year());
  // Timelines format two instants per stretch, so this is written out by hand rather
  // than through printf.
  if (year < 0 || year > 9999) return date::format("%FT%TZ", t);
  std::string out = "0000-00-00T00:00:00.000Z";
  // Fills digits from the right, so smaller numbers keep their leading zeros; value must not be
  // negative.
  auto put = [&out](std::size_t pos, int width, std::int64_t value) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
      out[pos + i] = static_cast<char>('0' + value % 10);
  };
  put(0, 4, year);
  put(5, 2, static_cast<unsigned>(ymd.month()));
  put(8, 2, static_cast<unsigned>(ymd.day()));
  put(11, 2, msOfDay / 3'600'000);
  put(14, 2, msOfDay / 60'000 % 60);
  put(17, 2, msOfDay / 1000 % 60);
  put(20, 3, msOfDay % 1000);
  return out;
}

}  // namespace zelk::core
