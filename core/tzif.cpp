/*
 * Reads compiled zone files (TZif) and the POSIX rule text in their footer, and answers which UTC
 * offset holds at an instant. TzifZone::parse goes through the bytes in file order with Reader:
 * header, transition times, type indexes, types, then the footer, which parsePosixZoneRule reads
 * with RuleParser. For a lookup, TzifZone::offsetAt searches the transitions and hands instants
 * from the last one on to the footer rule, if there is one. Malformed data blocks make parse
 * return nothing, so the lookup can index its vectors without further checks.
 */
#include "core/tzif.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include <date/date.h>

namespace zelk::core {
namespace {

// Reads big-endian fields off the front of the file.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool has(std::size_t count) const { return bytes_.size() >= count; }
  // Returns fewer bytes than asked for when the input runs out, without an error, so callers check
  // has() before reading.
  std::string_view take(std::size_t count) {
    std::string_view taken = bytes_.substr(0, count);
    bytes_.remove_prefix(std::min(count, bytes_.size()));
    return taken;
  }
  std::int64_t number(std::size_t size) {
    std::uint64_t value = 0;
    for (unsigned char byte : take(size)) value = (value << 8) | byte;
    // Extends the sign of short fields: the four bytes FF FF FF FE read as 4294967294, and taking
    // off 2^32 leaves -2. Eight bytes need only the cast below, and a shift by 64 would be
    // undefined.
    if (size < 8 && (value >> (size * 8 - 1)) != 0) value -= std::uint64_t{1} << (size * 8);
    return static_cast<std::int64_t>(value);
  }
  std::string_view rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

struct Counts {
  std::int64_t isUt, isStd, leap, time, type, chars;
  // Size of the data block that follows the header, with times of `timeSize` bytes.
  std::int64_t dataSize(std::int64_t timeSize) const {
    // Each transition has a time and a one-byte type index, each type takes 6 bytes, and each leap
    // second record is a time plus 4 bytes. One type with 4 characters of names and nothing else
    // makes 6 + 4 = 10.
    return time * timeSize + time + type * 6 + chars + leap * (timeSize + 4) + isStd + isUt;
  }
};

std::optional<Counts> header(Reader& in) {
  // 44 bytes are the magic (4), version and reserved bytes (16) and six counts of 4 bytes.
  if (!in.has(44) || in.take(4) != "TZif") return std::nullopt;
  in.take(16);  // version and reserved bytes
  // Braces evaluate from left to right, so the members of Counts must stay in the order of the
  // file.
  Counts c{in.number(4), in.number(4), in.number(4), in.number(4), in.number(4), in.number(4)};
  // Negative counts would turn into huge sizes in the casts later on. At least one type is
  // required because offsetAt falls back to the first one.
  if (c.isUt < 0 || c.isStd < 0 || c.leap < 0 || c.time < 0 || c.type < 1 || c.type > 255 ||
      c.chars < 0)
    return std::nullopt;
  return c;
}

// Parses POSIX rule text from the front of `text`, advancing it.
class RuleParser {
 public:
  explicit RuleParser(std::string_view text) : text_(text) {}

  // A name is either letters alone or any text in angle brackets, with at least three characters
  // in both forms. The name itself is dropped, as only offsets matter here.
  bool name() {
    if (eat('<')) {
      auto close = text_.find('>');
      if (close == std::string_view::npos || close < 3) return false;
      text_.remove_prefix(close + 1);
      return true;
    }
    std::size_t length = 0;
    while (length < text_.size() && std::isalpha(static_cast<unsigned char>(text_[length])))
      ++length;
    text_.remove_prefix(length);
    return length >= 3;
  }

  // [+-]hh[:mm[:ss]], hours up to 167, in seconds.
  bool time(int& seconds) {
    // The sign applies to the whole value: "-3:30" gives -(3 * 3600 + 30 * 60) = -12600.
    int sign = 1;
    if (eat('-'))
      sign = -1;
    else
      eat('+');
    int hours = 0, minutes = 0, secs = 0;
    if (!number(hours, 0, 167)) return false;
    if (eat(':') && (!number(minutes, 0, 59) || (eat(':') && !number(secs, 0, 59)))) return false;
    seconds = sign * (hours * 3600 + minutes * 60 + secs);
    return true;
  }

  // Three forms: "M3.5.0" is month, week and weekday, "J60" a day from 1 that never counts 29
  // February, and a bare "59" a day from 0 that does.
  bool day(PosixZoneRule::Day& day) {
    using Kind = PosixZoneRule::Day::Kind;
    if (eat('M')) {
      day.kind = Kind::MonthWeekDay;
      return number(day.month, 1, 12) && eat('.') && number(day.week, 1, 5) && eat('.') &&
             number(day.weekday, 0, 6);
    }
    if (eat('J')) {
      day.kind = Kind::JulianNoLeap;
      return number(day.day, 1, 365);
    }
    day.kind = Kind::JulianZero;
    return number(day.day, 0, 365);
  }

  // Consumes the character only if it matches, so callers can use it to test for optional parts.
  bool eat(char c) {
    if (text_.empty() || text_.front() != c) return false;
    text_.remove_prefix(1);
    return true;
  }
  bool atEnd() const { return text_.empty(); }
  char peek() const { return text_.empty() ? '\0' : text_.front(); }

 private:
  // Moves on only when the number is in range; trailing text is left for the next call.
  bool number(int& value, int low, int high) {
    auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
    if (error != std::errc() || value < low || value > high) return false;
    text_.remove_prefix(static_cast<std::size_t>(end - text_.data()));
    return true;
  }

  std::string_view text_;
};

// The first instant (local midnight as days since 1970) of the rule's day in `year`.
date::sys_days dayIn(const PosixZoneRule::Day& rule, int year) {
  using namespace date;
  using Kind = PosixZoneRule::Day::Kind;
  const date::year y{year};
  switch (rule.kind) {
    case Kind::JulianNoLeap: {
      sys_days day = sys_days{y / January / 1} + days{rule.day - 1};
      // Day 60 is 1 March in every year. In 2024, 1 January + 59 days is 29 February, so one more
      // day is needed.
      return y.is_leap() && rule.day >= 60 ? day + days{1} : day;
    }
    case Kind::JulianZero:
      return sys_days{y / January / 1} + days{rule.day};
    case Kind::MonthWeekDay:
      break;
  }
  const month m{static_cast<unsigned>(rule.month)};
  const weekday wd{static_cast<unsigned>(rule.weekday)};
  // Week 5 means the last such weekday, which in many months is the fourth, so it cannot be used
  // as an index.
  if (rule.week == 5) return sys_days{y / m / wd[last]};
  return sys_days{y / m / wd[static_cast<unsigned>(rule.week)]};
}

}  // namespace

std::optional<PosixZoneRule> parsePosixZoneRule(std::string_view text) {
  PosixZoneRule rule;
  RuleParser in(text);
  int standard = 0;
  if (!in.name() || !in.time(standard)) return std::nullopt;
  rule.standardOffset = -standard;  // POSIX counts west of UTC
  // A rule may end after the standard offset, as "UTC0" does; the zone then has no daylight time.
  if (in.atEnd()) return rule;

  if (!in.name()) return std::nullopt;
  rule.hasDaylight = true;
  // One hour ahead of standard time unless the rule gives its own offset before the comma.
  rule.daylightOffset = rule.standardOffset + 3600;
  if (!in.atEnd() && in.peek() != ',') {
    int daylight = 0;
    if (!in.time(daylight)) return std::nullopt;
    rule.daylightOffset = -daylight;
  }
  // Without dates the rule falls back to the US dates of 2007 on.
  if (in.atEnd()) {
    rule.start = {PosixZoneRule::Day::Kind::MonthWeekDay, 3, 2, 0, 0};
    rule.end = {PosixZoneRule::Day::Kind::MonthWeekDay, 11, 1, 0, 0};
    return rule;
  }
  if (!in.eat(',') || !in.day(rule.start)) return std::nullopt;
  if (in.eat('/') && !in.time(rule.startTime)) return std::nullopt;
  if (!in.eat(',') || !in.day(rule.end)) return std::nullopt;
  if (in.eat('/') && !in.time(rule.endTime)) return std::nullopt;
  // Anything left over makes the whole rule invalid.
  if (!in.atEnd()) return std::nullopt;
  return rule;
}

// Works out both changes of the instant's year in UTC. For "CET-1CEST,M3.5.0,M10.5.0/3" in 2024
// daylight time begins on 31 March at 02:00 - 1 h = 01:00 UTC and ends on 27 October at 03:00 - 2
// h = 01:00 UTC.
int PosixZoneRule::offsetAt(std::int64_t utcSeconds) const {
  if (!hasDaylight) return standardOffset;
  using namespace std::chrono;
  const date::sys_seconds at{seconds{utcSeconds}};
  const int year = static_cast<int>(date::year_month_day{date::floor<date::days>(at)}.year());
  // Daylight time starts at a standard-time wall clock and ends at a daylight-time one.
  const std::int64_t begins =
      date::sys_seconds{dayIn(start, year)}.time_since_epoch().count() + startTime - standardOffset;
  const std::int64_t ends =
      date::sys_seconds{dayIn(end, year)}.time_since_epoch().count() + endTime - daylightOffset;
  // In the southern hemisphere daylight time begins later in the year than it ends, so it holds
  // everywhere except between the two. The second of a change belongs to the new offset in both
  // cases.
  const bool daylight = begins < ends ? (utcSeconds >= begins && utcSeconds < ends)
                                      : !(utcSeconds >= ends && utcSeconds < begins);
  return daylight ? daylightOffset : standardOffset;
}

std::optional<TzifZone> TzifZone::parse(std::string_view bytes) {
  Reader in(bytes);
  std::optional<Counts> counts = header(in);
  if (!counts) return std::nullopt;
  // header() has made sure that this byte exists.
  const char version = bytes[4];
  std::int64_t timeSize = 4;
  if (version != '\0') {
    // Version 2 and later repeat the data with 64-bit times after the first block.
    if (!in.has(static_cast<std::size_t>(counts->dataSize(4)))) return std::nullopt;
    // The 32-bit block is skipped unread; from here on `counts` describes the second block.
    in.take(static_cast<std::size_t>(counts->dataSize(4)));
    counts = header(in);
    if (!counts) return std::nullopt;
    timeSize = 8;
  }
  // Covers all the reads up to the footer, none of which checks the length itself.
  if (!in.has(static_cast<std::size_t>(counts->dataSize(timeSize)))) return std::nullopt;

  TzifZone zone;
  for (std::int64_t i = 0; i < counts->time; ++i)
    zone.transitions_.push_back(in.number(static_cast<std::size_t>(timeSize)));
  for (std::int64_t i = 0; i < counts->time; ++i) {
    auto type = static_cast<std::uint8_t>(in.number(1) & 0xff);
    // offsetAt uses these as indexes into typeOffsets_ without a check.
    if (type >= counts->type) return std::nullopt;
    zone.typeAfter_.push_back(type);
  }
  for (std::int64_t i = 0; i < counts->type; ++i) {
    zone.typeOffsets_.push_back(static_cast<int>(in.number(4)));
    in.take(2);  // is-daylight flag, index of the abbreviation
  }
  // The binary search in offsetAt needs ascending times.
  if (!std::is_sorted(zone.transitions_.begin(), zone.transitions_.end())) return std::nullopt;
  // Skips the names, leap seconds and flags, so that the footer comes next.
  in.take(static_cast<std::size_t>(counts->chars + counts->leap * (timeSize + 4) + counts->isStd +
                                   counts->isUt));

  if (version != '\0') {
    std::string_view footer = in.rest();
    // The rule stands between two newlines. If it is missing or cannot be parsed, the file is
    // still accepted and footer_ stays empty.
    if (footer.size() >= 2 && footer.front() == '\n') {
      footer.remove_prefix(1);
      footer = footer.substr(0, footer.find('\n'));
      if (!footer.empty()) zone.footer_ = parsePosixZoneRule(footer);
    }
  }
  return zone;
}

int TzifZone::offsetAt(std::int64_t utcSeconds) const {
  if (transitions_.empty() || utcSeconds >= transitions_.back()) {
    if (footer_) return footer_->offsetAt(utcSeconds);
    if (transitions_.empty()) return typeOffsets_.front();
    // Without a footer rule the last transition's offset holds from then on.
    return typeOffsets_[typeAfter_.back()];
  }
  // Before the first transition the first local time type holds.
  auto after = std::upper_bound(transitions_.begin(), transitions_.end(), utcSeconds);
  if (after == transitions_.begin()) return typeOffsets_.front();
  // `after` is the first transition later than the instant, so the one before it is in force. With
  // transitions at 100 and 200, the instant 100 finds index 1 and uses typeAfter_[0].
  return typeOffsets_[typeAfter_[static_cast<std::size_t>(after - transitions_.begin() - 1)]];
}

}  // namespace zelk::core
