/*
 * Turns request bodies and query strings into typed values and throws at the first rule that is
 * broken, so a caller gets a complete value or an exception. A body goes through parseObject into
 * a local JSON object, and a Members reader on top of it fetches the fields by type and words the
 * errors with the path of the field. Members and the references it hands out point into that local
 * object, which must stay alive and unchanged while they are used. Query strings take another
 * path: they are split and decoded into pairs before their values are checked.
 */
#include "service/validation.h"

#include "service/api_error.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cctype>

namespace zelk::service {

namespace json = boost::json;

namespace {

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx), so "é", two bytes
// long, counts as one.
std::size_t characterCount(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool isHex(char c) {
  // The cast matters because isxdigit is undefined for negative char values.
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

json::object parseObject(std::string_view body, bool emptyIsObject = false) {
  // With emptyIsObject, a body that is empty or just JSON whitespace counts as {}.
  if (emptyIsObject && body.find_first_not_of(" \t\r\n") == std::string_view::npos) return {};
  boost::system::error_code ec;
  json::value value = json::parse(body, ec);
  // Broken syntax has its own error code; valid JSON of another kind, such as [1], is reported as
  // an invalid request.
  if (ec) throw ApiFailure(400, "INVALID_JSON", "The request body is not valid JSON.");
  if (!value.is_object()) throw invalidRequest("The request body must be a JSON object.");
  return std::move(value.as_object());
}

// Reads the members of one object; `where` names the object in messages ("events[2].").
class Members {
 public:
  // Keeps a reference to `object`, so never pass a temporary. `where` carries its own trailing
  // dot, or is empty at the top level.
  Members(const json::object& object, std::string where)
      : object_(object), where_(std::move(where)) {}

  const json::value* find(std::string_view name) const {
    auto it = object_.find(name);
    return it == object_.end() ? nullptr : &it->value();
  }
  bool present(std::string_view name) const { return find(name) != nullptr; }
  // For optional members where null means the same as leaving them out. After present(), by
  // contrast, a null reaches the typed reader and is refused.
  bool presentNotNull(std::string_view name) const {
    auto v = find(name);
    return v != nullptr && !v->is_null();
  }

  // Never returns, which is why callers may dereference a pointer or optional right after the
  // check that calls it. With where "events[2]." and name "type" the message starts
  // "events[2].type ".
  [[noreturn]] void fail(std::string_view name, std::string_view what) const {
    throw invalidRequest(where_ + std::string(name) + " " + std::string(what) + ".");
  }

  const json::value& required(std::string_view name) const {
    auto v = find(name);
    if (v == nullptr) fail(name, "is required");
    return *v;
  }

  std::string text(std::string_view name) const { return textOf(name, required(name)); }
  // The ...Of variants take a value already at hand, such as a list element; `name` then serves
  // the message alone.
  std::string textOf(std::string_view name, const json::value& v) const {
    if (!v.is_string()) fail(name, "must be a string");
    return std::string(v.as_string());
  }

  EpochMs dateTime(std::string_view name) const { return dateTimeOf(name, required(name)); }
  EpochMs dateTimeOf(std::string_view name, const json::value& v) const {
    auto ms = v.is_string() ? parseDateTime(v.as_string()) : std::nullopt;
    if (!ms) fail(name, "must be an ISO-8601 date-time with an offset");
    return *ms;
  }
  // Keeps a missing member apart from null: null gives an empty result, while a missing one fails
  // if `required` is set.
  std::optional<EpochMs> dateTimeOrNull(std::string_view name, bool required) const {
    auto v = find(name);
    if (v == nullptr) {
      if (required) fail(name, "is required (a date-time or null)");
      return std::nullopt;
    }
    if (v->is_null()) return std::nullopt;
    return dateTimeOf(name, *v);
  }

  std::string uuid(std::string_view name) const { return uuidOf(name, required(name)); }
  std::string uuidOf(std::string_view name, const json::value& v) const {
    if (!v.is_string() || !isUuid(v.as_string())) fail(name, "must be a UUID");
    return std::string(v.as_string());
  }

  int integer(std::string_view name, std::int64_t low, std::int64_t high) const {
    return integerOf(name, required(name), low, high);
  }
  // `high` must not be negative, since it is cast to unsigned, and both bounds must fit an int for
  // the final cast. Numbers written with a fraction, even 5.0, parse as doubles and are refused.
  int integerOf(std::string_view name, const json::value& v, std::int64_t low,
                std::int64_t high) const {
    std::optional<std::int64_t> n;
    if (v.is_int64()) n = v.as_int64();
    // Compared as unsigned before the cast, so a value too large for int64 cannot turn negative
    // and slip under `high`.
    if (v.is_uint64() && v.as_uint64() <= static_cast<std::uint64_t>(high))
      n = static_cast<std::int64_t>(v.as_uint64());
    if (!n || *n < low || *n > high)
      fail(name, "must be an integer from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(*n);
  }

  const json::array& array(std::string_view name) const {
    const auto& v = required(name);
    if (!v.is_array()) fail(name, "must be a list");
    return v.as_array();
  }

  const std::string& where() const { return where_; }

 private:
  const json::object& object_;
  std::string where_;
};

// `name` is relative to `parent`, which puts its own path in front. The result refers into `v`.
const json::object& objectAt(const Members& parent, std::string_view name, const json::value& v) {
  if (!v.is_object()) parent.fail(name, "must be an object");
  return v.as_object();
}

}  // namespace

bool isEmailAddress(std::string_view t) {
  if (t.size() > 254) return false;
  auto at = t.find('@');
  // The part before the "@" must have 1 to 64 bytes, and a second "@" is refused.
  if (at == std::string_view::npos || at == 0 || at > 64 ||
      t.find('@', at + 1) != std::string_view::npos)
    return false;
  for (unsigned char c : t)
    if (c <= ' ' || c == 0x7f) return false;
  std::string_view domain = t.substr(at + 1);
  if (domain.empty() || domain.find('.') == std::string_view::npos) return false;
  std::size_t start = 0;
  // `<=` lets the loop see the empty label after a trailing dot: for "example." start becomes 8,
  // equal to the size, and the empty label is refused.
  while (start <= domain.size()) {
    auto dot = domain.find('.', start);
    std::string_view label =
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    // Bytes from 0x80 up are let through, so domain names written in UTF-8 pass.
    for (unsigned char c : label)
      if (!(std::isalnum(c) || c == '-' || c >= 0x80)) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

std::string lowerCase(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Checks the 8-4-4-4-12 layout with hex digits of either case; the version and variant digits are
// not examined.
bool isUuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? t[i] != '-' : !isHex(t[i])) return false;
  }
  return true;
}

LoginRequest parseLoginRequest(std::string_view body) {
  json::object o = parseObject(body);
  Members m(o, "");
  // Braces evaluate from left to right, so a missing email is reported before a missing password.
  LoginRequest r{m.text("email"), m.text("password")};
  if (!isEmailAddress(r.email)) m.fail("email", "must be an e-mail address");
  if (r.password.empty()) m.fail("password", "must not be empty");
  return r;
}

RefreshRequest parseRefreshRequest(std::string_view body) {
  json::object o = parseObject(body);
  Members m(o, "");
  RefreshRequest r{m.text("refreshToken")};
  // Measured in characters, not bytes: "123456789" fails and "1234567890" passes.
  if (characterCount(r.refreshToken) < 10)
    m.fail("refreshToken", "must have at least 10 characters");
  return r;
}

// Members that are absent leave their fields in the patch unset. A present member must hold a
// valid value, and null is not one.
SettingsPatch parseSettingsPatch(std::string_view body) {
  json::object o = parseObject(body);
  Members m(o, "");
  static const std::vector<std::string_view> allowed{
      "timezone", "workdayStart", "workdayEnd", "workDays", "weeklyTargetMin", "dailyTargetMin"};
  // Runs before any value is read, so an unknown name is reported ahead of a bad value.
  for (const auto& member : o)
    if (std::find(allowed.begin(), allowed.end(), member.key()) == allowed.end())
      m.fail(member.key(), "is not a setting");
  SettingsPatch p;
  if (m.present("timezone")) {
    p.timezone = m.text("timezone");
    if (!isKnownZone(*p.timezone)) m.fail("timezone", "must be an IANA time zone name");
  }
  // Each name is paired with a pointer to its optional field, so both times share one check;
  // **slot is the text just stored.
  for (auto [name, slot] :
       {std::pair{"workdayStart", &p.workdayStart}, std::pair{"workdayEnd", &p.workdayEnd}}) {
    if (!m.present(name)) continue;
    *slot = m.text(name);
    if (!isClockText(**slot)) m.fail(name, "must be a time of day HH:MM");
  }
  if (m.present("workDays")) {
    std::vector<int> days;
    for (const auto& d : m.array("workDays")) days.push_back(m.integerOf("workDays[]", d, 1, 7));
    p.workDays = std::move(days);
  }
  // 10080 is 7 * 1440, so the weekly ceiling matches seven days at the daily one.
  if (m.present("weeklyTargetMin")) p.weeklyTargetMin = m.integer("weeklyTargetMin", 0, 10080);
  if (m.present("dailyTargetMin")) p.dailyTargetMin = m.integer("dailyTargetMin", 0, 1440);
  return p;
}

HeartbeatRequest parseHeartbeatRequest(std::string_view body) {
  // A heartbeat may come without a body; deviceNow then stays unset.
  json::object o = parseObject(body, true);
  Members m(o, "");
  HeartbeatRequest r;
  if (m.present("deviceNow")) r.deviceNow = m.dateTime("deviceNow");
  return r;
}

SyncRequest parseSyncRequest(std::string_view body) {
  json::object o = parseObject(body);
  Members m(o, "");
  SyncRequest r;
  if (m.presentNotNull("deviceId")) r.deviceId = m.uuid("deviceId");
  r.deviceNow = m.dateTime("deviceNow");
  const json::array& events = m.array("events");
  // Tested before space is reserved and before any event is read, so an oversized list costs no
  // work per event.
  if (events.size() > maxSyncEvents)
    m.fail("events", "must hold at most " + std::to_string(maxSyncEvents) + " events");
  r.events.reserve(events.size());
  // One bad event refuses the whole request; its index, counted from 0, goes into the message.
  for (std::size_t i = 0; i < events.size(); ++i) {
    std::string where = "events[" + std::to_string(i) + "]";
    const json::object& e = objectAt(m, where, events[i]);
    Members em(e, where + ".");
    SyncEventInput in;
    in.clientEventId = em.uuid("clientEventId");
    in.type = em.text("type");
    if (in.type != "start" && in.type != "break" && in.type != "resume" && in.type != "end")
      em.fail("type", "must be \"start\", \"break\", \"resume\" or \"end\"");
    in.occurredAt = em.dateTime("occurredAt");
    if (const json::value* c = em.find("confirmNewSession")) {
      // Just true and false pass; the text "yes" and null are refused. If the member is absent,
      // the field keeps its initial value.
      if (!c->is_bool()) em.fail("confirmNewSession", "must be a boolean");
      in.confirmNewSession = c->as_bool();
    }
    r.events.push_back(std::move(in));
  }
  return r;
}

CorrectionInput parseCorrectionInput(std::string_view body) {
  json::object o = parseObject(body);
  Members m(o, "");
  CorrectionInput c;
  if (m.presentNotNull("sessionId")) c.sessionId = m.uuid("sessionId");
  c.workDate = m.text("workDate");
  if (!isCalendarDate(c.workDate)) m.fail("workDate", "must be a date YYYY-MM-DD");
  const json::object& proposed = objectAt(m, "proposed", m.required("proposed"));
  Members pm(proposed, "proposed.");
  // Kept and shown again as written by the service: only instants it can write back.
  auto storable = [](const Members& in, std::string_view name, std::optional<EpochMs> at) {
    if (at && !isStorableInstant(*at)) in.fail(name, "must lie between the years 1970 and 9999");
    return at;
  };
  c.startedAt = *storable(pm, "startedAt", pm.dateTime("startedAt"));
  // The key must be there even when there is no end, which the client states with null.
  c.endedAt = storable(pm, "endedAt", pm.dateTimeOrNull("endedAt", true));
  const json::array& breaks = pm.array("breaks");
  if (breaks.size() > maxProposedBreaks)
    pm.fail("breaks", "must hold at most " + std::to_string(maxProposedBreaks) + " breaks");
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    std::string where = "proposed.breaks[" + std::to_string(i) + "]";
    // objectAt gets the short name because pm adds "proposed." itself, while bm needs the full
    // path as its prefix.
    Members bm(objectAt(pm, "breaks[" + std::to_string(i) + "]", breaks[i]), where + ".");
    ProposedBreak b{*storable(bm, "startedAt", bm.dateTime("startedAt")),
                    storable(bm, "endedAt", bm.dateTimeOrNull("endedAt", true))};
    c.breaks.push_back(b);
  }
  c.reason = m.text("reason");
  std::size_t n = characterCount(c.reason);
  if (n < 3 || n > 1000) m.fail("reason", "must have 3 to 1000 characters");
  return c;
}

namespace {

// "a%20b+c" becomes "a b c". A "%" without two hex digits behind it is kept as it stands, so stoi
// sees valid hex and does not throw.
std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Splits before decoding, so an encoded "&" or "=" stays inside its value. Order and repeated keys
// are kept: "a=1&&b" gives (a, 1) and (b, empty), and "a=b=c" gives (a, b=c).
std::vector<std::pair<std::string, std::string>> parseFormPairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  while (start < text.size()) {
    auto amp = text.find('&', start);
    std::string_view pair =
        text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    // Set before the empty pair is skipped, or "&&" would loop forever.
    start = amp == std::string_view::npos ? text.size() : amp + 1;
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    pairs.emplace_back(percentDecode(pair.substr(0, eq)), eq == std::string_view::npos
                                                              ? std::string()
                                                              : percentDecode(pair.substr(eq + 1)));
  }
  return pairs;
}

// Expects the text without its leading "?", which would otherwise become part of the first key.
// Unknown keys are ignored; of repeated keys each value is checked and the last one stays.
SessionsQuery parseSessionsQuery(std::string_view query) {
  SessionsQuery q;
  for (const auto& [key, value] : parseFormPairs(query)) {
    if (key == "limit") {
      // At most four digits reach stoi, so it cannot overflow. Bad text becomes 0 and fails the
      // range test below.
      bool ok = !value.empty() && value.size() <= 4 &&
                value.find_first_not_of("0123456789") == std::string::npos;
      int n = ok ? std::stoi(value) : 0;
      if (n < 1 || n > 1000) throw invalidRequest("limit must be an integer from 1 to 1000.");
      q.limit = n;
    } else if (key == "from" || key == "to") {
      if (!value.empty() && !isCalendarDate(value))
        throw invalidRequest(key + " must be a date YYYY-MM-DD.");
      (key == "from" ? q.from : q.to) = value;
    }
  }
  // Comparing text is enough because both are YYYY-MM-DD with fixed widths. Equal dates pass, and
  // an empty bound leaves that side open.
  if (!q.from.empty() && !q.to.empty() && q.from > q.to)
    throw invalidRequest("from must not be after to.");
  return q;
}

}  // namespace zelk::service
