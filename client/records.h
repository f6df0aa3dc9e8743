#pragma once
// The tracking service's records as the program reads and sends them.
//
// Records that the program keeps whole (the token pair, the day snapshot) hold the service's
// JSON object as it came, shared and never modified, so copies are cheap and members that the
// program does not read travel along untouched. The header only forward-declares Boost.JSON;
// callers that want the raw object include <boost/json.hpp> themselves.

#include <boost/json/fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/instant.h"
#include "core/session.h"
#include "core/work_settings.h"
#include "core/work_status.h"

namespace zelk::client {

// The service's login (or renewal) answer, stored as it came. Only the two tokens are read.
// Deliberately not printable: tokens never reach a log or an error text.
class TokenPair {
 public:
  // Throws ParseError unless `json` is an object with text members accessToken and
  // refreshToken.
  static TokenPair fromJson(const boost::json::value& json);
  static TokenPair parse(std::string_view jsonText);
  // Convenience for tests and stores that start from the two tokens.
  static TokenPair make(std::string_view accessToken, std::string_view refreshToken);

  const std::string& accessToken() const { return accessToken_; }
  const std::string& refreshToken() const { return refreshToken_; }
  // The whole record, members in the order the service sent them.
  const boost::json::object& json() const;
  std::string serialize() const;

 private:
  std::shared_ptr<const boost::json::object> json_;
  std::string accessToken_;
  std::string refreshToken_;
};

struct Profile {
  std::optional<std::string> name;  // absent when the service sends none
  std::string email;
  std::string timezone;  // IANA name; the service's default for a new account is "UTC"
  core::WorkSettings settings;
};

// The service's view of the current working day, kept whole; the three members that the
// program reads are checked and decoded once, when the snapshot is made.
class DaySnapshot {
 public:
  // Throws ParseError when status, session or serverNow are missing or malformed.
  static DaySnapshot fromJson(const boost::json::value& json);
  static DaySnapshot parse(std::string_view jsonText);

  core::WorkStatus status() const { return status_; }
  const std::optional<core::Session>& session() const { return session_; }
  core::EpochMs serverNow() const { return serverNowMs_; }
  const boost::json::object& json() const;
  std::string serialize() const;

 private:
  std::shared_ptr<const boost::json::object> json_;
  core::WorkStatus status_ = core::WorkStatus::NotStarted;
  std::optional<core::Session> session_;
  core::EpochMs serverNowMs_ = 0;
};

// One punch as sent to the service.
struct SyncEvent {
  std::string clientEventId;
  core::PunchAction type = core::PunchAction::Start;
  std::string occurredAt;
  bool confirmNewSession = false;  // sent only when true
};

struct SyncResult {
  std::string clientEventId;
  std::string result;               // "conflict" or a settled verdict
  std::optional<std::string> code;  // kept with a conflict
  bool isConflict() const { return result == "conflict"; }
  // Settled by putting it into the day; any other verdict but a conflict settled it without.
  bool isApplied() const { return result == "applied"; }
};

struct SyncResponse {
  std::vector<SyncResult> results;  // an event without a result stays pending
  DaySnapshot snapshot;
};

struct HeartbeatResponse {
  DaySnapshot snapshot;  // the answer without skewMs
  std::optional<double> skewMs;
};

// The session shape proposed by a correction.
struct ProposedSession {
  std::string startedAt;
  std::optional<std::string> endedAt;
  std::vector<core::BreakInterval> breaks;
};

struct CorrectionRequest {
  std::optional<std::string> sessionId;  // null when the service session is unknown
  std::string workDate;
  ProposedSession proposed;
  std::string reason;
};

}  // namespace zelk::client
