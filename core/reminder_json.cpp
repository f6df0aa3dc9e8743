// The stored form of the reminder record; Boost.JSON stays inside this file.
#include <boost/json.hpp>

#include <cmath>
#include <limits>

#include "core/reminders.h"

namespace zelk::core {
namespace {

namespace json = boost::json;

// A whole number, whether the writer stored it as an integer or as a double.
std::optional<std::int64_t> wholeNumber(const json::value& value) {
  if (value.is_int64()) return value.get_int64();
  // A uint64 above the int64 maximum fails this test and the double test after it, so it ends as
  // nullopt instead of wrapping to a negative number.
  if (value.is_uint64() && value.get_uint64() <= std::numeric_limits<std::int64_t>::max())
    return static_cast<std::int64_t>(value.get_uint64());
  if (value.is_double()) {
    double d = value.get_double();
    // The 9e15 bound keeps the value under 2^53 (about 9.007e15), so the double holds it exactly
    // and the cast changes nothing: 1.7095428E12 becomes 1709542800000, while 1.5 fails the floor
    // test.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
      return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

std::string toJson(const ReminderRecord& record) {
  json::object out;
  out["date"] = record.date;
  if (record.dismissedAt)
    out["dismissedAt"] = *record.dismissedAt;
  else
    out["dismissedAt"] = nullptr;
  out["sent"] = record.sent;
  return json::serialize(out);
}

std::optional<ReminderRecord> parseReminderRecord(std::string_view text) {
  boost::system::error_code error;
  json::value parsed = json::parse(text, error);
  if (error || !parsed.is_object()) return std::nullopt;
  const json::object& object = parsed.get_object();

  ReminderRecord record;
  const json::value* date = object.if_contains("date");
  if (!date || !date->is_string()) return std::nullopt;
  record.date = std::string(date->get_string());

  // A missing key reads like null, as no dismissal; any other value must be a whole number or the
  // whole record is refused.
  if (const json::value* dismissed = object.if_contains("dismissedAt");
      dismissed && !dismissed->is_null()) {
    record.dismissedAt = wholeNumber(*dismissed);
    if (!record.dismissedAt) return std::nullopt;
  }

  const json::value* sent = object.if_contains("sent");
  std::optional<std::int64_t> count = sent ? wholeNumber(*sent) : std::nullopt;
  // The range is tested in 64 bits, before the cast to int. A count beyond reminderIntervals is
  // still accepted here, and isReminderDue turns it away.
  if (!count || *count < 0 || *count > std::numeric_limits<int>::max()) return std::nullopt;
  record.sent = static_cast<int>(*count);
  return record;
}

}  // namespace zelk::core
