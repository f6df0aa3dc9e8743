#pragma once
// Request bodies checked against the service's contract and turned into plain records.
// Every parse function throws ApiFailure (400) naming the first member that is wrong.
#include "service/time_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::service {

constexpr std::size_t maxSyncEvents = 500;
// A correction is read by a person: a session with more breaks than this is no proposal.
constexpr std::size_t maxProposedBreaks = 100;

bool isEmailAddress(std::string_view text);
bool isUuid(std::string_view text);
// UUIDs compare without case: the service keeps and looks them up in lower case.
std::string lowerCase(std::string text);

struct LoginRequest {
  std::string email;
  std::string password;
};

struct RefreshRequest {
  std::string refreshToken;
};

struct SettingsPatch {
  std::optional<std::string> timezone;
  std::optional<std::string> workdayStart;
  std::optional<std::string> workdayEnd;
  std::optional<std::vector<int>> workDays;
  std::optional<int> weeklyTargetMin;
  std::optional<int> dailyTargetMin;
};

struct HeartbeatRequest {
  std::optional<EpochMs> deviceNow;
};

struct SyncEventInput {
  std::string clientEventId;
  std::string type;  // "start", "break", "resume" or "end"
  EpochMs occurredAt = 0;
  bool confirmNewSession = false;
};

struct SyncRequest {
  std::optional<std::string> deviceId;
  EpochMs deviceNow = 0;
  std::vector<SyncEventInput> events;
};

struct ProposedBreak {
  EpochMs startedAt = 0;
  std::optional<EpochMs> endedAt;
};

struct CorrectionInput {
  std::optional<std::string> sessionId;
  std::string workDate;
  EpochMs startedAt = 0;
  std::optional<EpochMs> endedAt;
  std::vector<ProposedBreak> breaks;
  std::string reason;
};

struct SessionsQuery {
  int limit = 200;
  std::string from;  // empty when not given
  std::string to;
};

LoginRequest parseLoginRequest(std::string_view body);
RefreshRequest parseRefreshRequest(std::string_view body);
SettingsPatch parseSettingsPatch(std::string_view body);
HeartbeatRequest parseHeartbeatRequest(std::string_view body);
SyncRequest parseSyncRequest(std::string_view body);
CorrectionInput parseCorrectionInput(std::string_view body);
SessionsQuery parseSessionsQuery(std::string_view query);  // the text after "?"

// name=value pairs of a query or form body, percent-decoded, "+" read as a space.
std::vector<std::pair<std::string, std::string>> parseFormPairs(std::string_view text);

}  // namespace zelk::service
