/*
 * Converts between JSON and the client's records, throwing ParseError when an answer or a stored
 * text lacks the expected shape. The small readers at the top take a member name and a label for
 * the error text, and the record readers are built from them. Nested records are read from the
 * outside in: a sync answer reads its snapshot, which reads its session, which reads its breaks.
 * TokenPair and DaySnapshot also keep the whole object they came from, so serialize writes back
 * members this code does not know.
 */
#include "client/records.h"

#include <boost/json.hpp>

#include <utility>

#include "client/errors.h"
#include "client/json_text.h"
#include "client/wire.h"

namespace zelk::client {
namespace json = boost::json;

namespace {

// json() returns a reference, so a record with no object behind it needs an empty one that
// outlives the call.
const json::object& emptyObject() {
  static const json::object empty;
  return empty;
}

json::value parseText(std::string_view text, std::string_view what) {
  boost::system::error_code ec;
  // The error code form keeps Boost's own exception away from callers, who get a ParseError naming
  // the text that failed.
  json::value value = json::parse(text, ec);
  if (ec) throw ParseError(std::string(what) + " is not valid JSON");
  return value;
}

const json::object& asObject(const json::value& json, std::string_view what) {
  if (!json.is_object()) throw ParseError(std::string(what) + " is not a JSON object");
  return json.get_object();
}

// An absent member gives nullptr, a member holding null gives a pointer to a null value; callers
// decide whether the two differ. The pointer leads into the object and is good only while that
// object lives unchanged.
const json::value* member(const json::object& object, std::string_view name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &it->value();
}

std::string text(const json::object& object, std::string_view name, std::string_view what) {
  const json::value* value = member(object, name);
  if (!value || !value->is_string())
    throw ParseError(std::string(what) + ": member " + std::string(name) + " is not text");
  return std::string(value->get_string());
}

// Absent, null and (for instants) "" mean "no value".
std::optional<std::string> optionalText(const json::object& object, std::string_view name,
                                        std::string_view what) {
  const json::value* value = member(object, name);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string())
    throw ParseError(std::string(what) + ": member " + std::string(name) + " is not text");
  // An empty string is returned as text, not as nullopt.
  return std::string(value->get_string());
}

std::int64_t integer(const json::object& object, std::string_view name, std::string_view what) {
  const json::value* value = member(object, name);
  if (value && value->is_number()) {
    boost::system::error_code ec;
    // The conversion must be exact: 480 and 480.0 both give 480, while 480.5 or a number too large
    // for 64 bits sets ec and falls through to the throw.
    auto number = value->to_number<std::int64_t>(ec);
    if (!ec) return number;
  }
  throw ParseError(std::string(what) + ": member " + std::string(name) + " is not an integer");
}

core::BreakInterval readBreak(const json::value& json) {
  const auto& object = asObject(json, "break");
  return core::BreakInterval{text(object, "startedAt", "break"),
                             optionalText(object, "endedAt", "break")};
}

std::vector<core::BreakInterval> readBreaks(const json::object& session) {
  std::vector<core::BreakInterval> breaks;
  const json::value* list = member(session, "breaks");
  // A session without breaks may leave the member out or send null; any other value that is not a
  // list is an error.
  if (!list || list->is_null()) return breaks;
  if (!list->is_array()) throw ParseError("session: member breaks is not a list");
  for (const auto& item : list->get_array()) breaks.push_back(readBreak(item));
  return breaks;
}

// Keeps the member in the written object in both cases, with null for "no value".
json::value nullable(const std::optional<std::string>& text) {
  return text ? json::value(*text) : json::value(nullptr);
}

}  // namespace

// ---- TokenPair ----

TokenPair TokenPair::fromJson(const json::value& json) {
  const auto& object = asObject(json, "token record");
  TokenPair pair;
  pair.accessToken_ = text(object, "accessToken", "token record");
  pair.refreshToken_ = text(object, "refreshToken", "token record");
  // The whole object is kept, not just the two tokens, so further members survive being stored and
  // read again.
  pair.json_ = std::make_shared<const json::object>(object);
  return pair;
}

TokenPair TokenPair::parse(std::string_view jsonText) {
  return fromJson(parseText(jsonText, "token record"));
}

TokenPair TokenPair::make(std::string_view accessToken, std::string_view refreshToken) {
  // Going through fromJson fills the kept object too, so json() and serialize work as they do for
  // a pair that was read.
  return fromJson(json::object{{"accessToken", accessToken}, {"refreshToken", refreshToken}});
}

const json::object& TokenPair::json() const {
  return json_ ? *json_ : emptyObject();
}

std::string TokenPair::serialize() const {
  // A pair with no object behind it is written as "{}", which parse refuses because accessToken is
  // missing.
  return writeJson(json());
}

// ---- DaySnapshot ----

DaySnapshot DaySnapshot::fromJson(const json::value& json) {
  const auto& object = asObject(json, "day snapshot");
  DaySnapshot snapshot;
  auto status = core::parseWorkStatus(text(object, "status", "day snapshot"));
  if (!status) throw ParseError("day snapshot: unknown status");
  snapshot.status_ = *status;
  // Absent and null both leave the snapshot without a session; anything else must be a complete
  // session or the whole snapshot is refused.
  if (const json::value* session = member(object, "session"); session && !session->is_null())
    snapshot.session_ = wire::readSession(*session);
  auto serverNow = core::parseInstant(text(object, "serverNow", "day snapshot"));
  if (!serverNow) throw ParseError("day snapshot: serverNow is not an instant");
  snapshot.serverNowMs_ = *serverNow;
  snapshot.json_ = std::make_shared<const json::object>(object);
  return snapshot;
}

DaySnapshot DaySnapshot::parse(std::string_view jsonText) {
  return fromJson(parseText(jsonText, "day snapshot"));
}

const json::object& DaySnapshot::json() const {
  return json_ ? *json_ : emptyObject();
}

std::string DaySnapshot::serialize() const {
  return writeJson(json());
}

// ---- wire mapping ----

namespace wire {

core::WorkSettings readWorkSettings(const json::value& json) {
  const auto& object = asObject(json, "settings");
  core::WorkSettings settings;
  settings.workdayStart = text(object, "workdayStart", "settings");
  settings.workdayEnd = text(object, "workdayEnd", "settings");
  const json::value* days = member(object, "workDays");
  if (!days || !days->is_array()) throw ParseError("settings: member workDays is not a list");
  // Drops any days a new WorkSettings starts with, so that only the listed ones remain. An empty
  // list is accepted and leaves no workdays.
  settings.workDays.clear();
  for (const auto& day : days->get_array()) {
    boost::system::error_code ec;
    // The 0 for a non-number is never stored: the next line tests the kind again and throws. A
    // fraction such as 1.5 sets ec and is refused there too.
    auto number = day.is_number() ? day.to_number<int>(ec) : 0;
    if (!day.is_number() || ec) throw ParseError("settings: workDays holds a non-integer");
    settings.workDays.push_back(number);
  }
  settings.dailyTargetMin = static_cast<int>(integer(object, "dailyTargetMin", "settings"));
  settings.weeklyTargetMin = static_cast<int>(integer(object, "weeklyTargetMin", "settings"));
  return settings;
}

Profile readProfile(const json::value& json) {
  const auto& object = asObject(json, "profile");
  Profile profile;
  profile.name = optionalText(object, "name", "profile");
  profile.email = text(object, "email", "profile");
  profile.timezone = text(object, "timezone", "profile");
  const json::value* settings = member(object, "settings");
  // Only absence is caught here; a null goes on to readWorkSettings, which refuses it as not an
  // object.
  if (!settings) throw ParseError("profile: member settings is missing");
  profile.settings = readWorkSettings(*settings);
  return profile;
}

core::Session readSession(const json::value& json) {
  const auto& object = asObject(json, "session");
  core::Session session;
  session.id = text(object, "id", "session");
  session.workDate = optionalText(object, "workDate", "session");
  session.startedAt = text(object, "startedAt", "session");
  session.endedAt = optionalText(object, "endedAt", "session");
  session.breaks = readBreaks(object);
  return session;
}

std::vector<core::Session> readSessionList(const json::value& json) {
  const auto& object = asObject(json, "sessions answer");
  const json::value* list = member(object, "sessions");
  // Unlike the breaks of a session, a missing or null list is an error here, so a malformed answer
  // is not mistaken for one with no sessions.
  if (!list || !list->is_array())
    throw ParseError("sessions answer: member sessions is not a list");
  std::vector<core::Session> sessions;
  for (const auto& item : list->get_array()) sessions.push_back(readSession(item));
  return sessions;
}

SyncResponse readSyncResponse(const json::value& json) {
  const auto& object = asObject(json, "sync answer");
  SyncResponse response;
  // Results may be absent or null and then stay empty, but the snapshot below is required. One
  // malformed result makes the whole answer fail.
  if (const json::value* results = member(object, "results"); results && !results->is_null()) {
    if (!results->is_array()) throw ParseError("sync answer: member results is not a list");
    for (const auto& item : results->get_array()) {
      const auto& result = asObject(item, "sync result");
      response.results.push_back(SyncResult{text(result, "clientEventId", "sync result"),
                                            text(result, "result", "sync result"),
                                            optionalText(result, "code", "sync result")});
    }
  }
  const json::value* snapshot = member(object, "snapshot");
  if (!snapshot) throw ParseError("sync answer: member snapshot is missing");
  response.snapshot = DaySnapshot::fromJson(*snapshot);
  return response;
}

HeartbeatResponse readHeartbeatResponse(const json::value& json) {
  // A copy, because skewMs is taken out below and the argument is const. The snapshot's members
  // sit beside skewMs at the top level here, not under a "snapshot" member as in a sync answer.
  json::object object = asObject(json, "heartbeat answer");
  HeartbeatResponse response;
  if (auto it = object.find("skewMs"); it != object.end()) {
    // A skewMs that is not a number is ignored rather than refused, and is removed all the same.
    if (it->value().is_number()) response.skewMs = it->value().to_number<double>();
    object.stable_erase(it);  // plain erase would move the last member into its place
  }
  // With skewMs gone, the object the snapshot keeps and later serializes holds only the remaining
  // members.
  response.snapshot = DaySnapshot::fromJson(object);
  return response;
}

json::object writeSyncEvent(const SyncEvent& event) {
  json::object object;
  object["clientEventId"] = event.clientEventId;
  object["type"] = core::toString(event.type);
  object["occurredAt"] = event.occurredAt;
  // Written only when true; otherwise the member is left out instead of being sent as false.
  if (event.confirmNewSession) object["confirmNewSession"] = true;
  return object;
}

json::object writeCorrection(const CorrectionRequest& request) {
  json::array breaks;
  for (const auto& interval : request.proposed.breaks)
    breaks.push_back(
        json::object{{"startedAt", interval.startedAt}, {"endedAt", nullable(interval.endedAt)}});
  json::object proposed;
  proposed["startedAt"] = request.proposed.startedAt;
  // An open end is sent as an explicit null, here and in each break above.
  proposed["endedAt"] = nullable(request.proposed.endedAt);
  proposed["breaks"] = std::move(breaks);
  json::object object;
  // A correction that names no session still carries the member, as null.
  object["sessionId"] = nullable(request.sessionId);
  object["workDate"] = request.workDate;
  object["proposed"] = std::move(proposed);
  object["reason"] = request.reason;
  return object;
}

}  // namespace wire
}  // namespace zelk::client
