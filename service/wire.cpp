/*
 * Turns the service's records into Boost.JSON trees; turning them into text is left to the caller.
 * The snapshot embeds the same object that sessionJson builds, so a session looks alike wherever
 * it is sent. Instants are written through formatInstant, and an end that has not come yet is an
 * explicit null, not a missing member.
 */
#include "service/wire.h"

#include <boost/json.hpp>

namespace zelk::service {

namespace json = boost::json;

json::value instantOrNull(const std::optional<EpochMs>& ms) {
  if (!ms) return nullptr;
  return json::string(formatInstant(*ms));
}

json::object profileJson(const User& u) {
  json::array days;
  // Built before the profile, because an initializer list cannot loop; it is then moved in, so
  // days must not be used afterwards.
  for (int d : u.settings.workDays) days.push_back(d);
  json::object profile{
      {"id", u.id},
      {"email", u.email},
      {"name", u.name},
      {"role", u.role},
      {"timezone", u.timezone},
      {"settings", json::object{{"workdayStart", u.settings.workdayStart},
                                {"workdayEnd", u.settings.workdayEnd},
                                {"workDays", std::move(days)},
                                {"dailyTargetMin", u.settings.dailyTargetMin},
                                {"weeklyTargetMin", u.settings.weeklyTargetMin}}},
  };
  // An account made without a name has none, rather than an empty one.
  if (u.name.empty()) profile.erase("name");
  return profile;
}

json::object sessionJson(const SessionRecord& s) {
  json::array breaks;
  for (const auto& b : s.breaks)
    breaks.push_back(json::object{{"startedAt", formatInstant(b.startedAt)},
                                  {"endedAt", instantOrNull(b.endedAt)}});
  return json::object{{"id", s.id},
                      {"workDate", s.workDate},
                      {"startedAt", formatInstant(s.startedAt)},
                      {"endedAt", instantOrNull(s.endedAt)},
                      {"breaks", std::move(breaks)}};
}

json::object snapshotJson(const DayState& day, EpochMs serverNow) {
  // Stays null on a day without a session, so the member is present either way.
  json::value session = nullptr;
  if (day.session) session = sessionJson(*day.session);
  return json::object{{"status", toText(day.status)},
                      {"session", std::move(session)},
                      {"serverNow", formatInstant(serverNow)}};
}

// The pair is nested under one "error" member: code "a" with message "b" gives
// {"error":{"code":"a","message":"b"}}.
json::object errorJson(const std::string& code, const std::string& message) {
  return json::object{{"error", json::object{{"code", code}, {"message", message}}}};
}

}  // namespace zelk::service
