/*
 * Sends malformed and borderline requests through the service's HTTP interface and checks the
 * status and error code of the replies. One test posts a table of JSON bodies, the other varies
 * the query string of the sessions list. Limits are tested from both sides, such as 500 and 501
 * events or reasons of 2, 3, 1000 and 1001 characters, so a limit that shifts by one fails a row.
 */
#include "service_test_support.h"

namespace zelk::service {
namespace {

// Builds the text of a JSON array with a comma before each element but the first; a count of 0
// gives "[]".
std::string events(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) {
    if (i) out += ",";
    out += json::serialize(syncEvent("break", "2024-03-04T09:00:00Z"));
  }
  return out + "]";
}

// `members` is spliced in behind the reason, so it must be empty or begin with a comma, as in
// ,"sessionId":"s-1". The rest of the body is well formed, which leaves the added member as the
// cause of a refusal.
std::string correctionWith(const std::string& members) {
  return R"({"workDate":"2024-03-04","proposed":{"startedAt":"2024-03-04T08:00:00Z","endedAt":null,"breaks":[]},)"
         R"("reason":"Forgot to start.")" +
         members + "}";
}

struct Case {
  const char* name;
  const char* path;
  std::string body;
  int status;  // 400 unless it is a boundary that passes
  // Rows that stop at the status expect this code. An empty string turns the code check off, as
  // the rows with a 2xx status do.
  const char* code = "VALIDATION_ERROR";
};

class Validation : public ServiceTest {};

TEST_F(Validation, RequestBodiesAreCheckedAgainstTheContract) {
  // A named string that outlives the table, because the rows keep the pointer from c_str().
  const std::string sync = "/api/v1/time/sync";
  // A bare member without braces or commas; the rows supply these when they build a body around
  // it.
  const std::string deviceNow = R"("deviceNow":"2024-03-04T09:00:00Z")";
  // Apart from the fault named in the row, a body should be valid, or another check could answer
  // first. The ten-character refresh token passes the shape check and is then refused as a token,
  // hence 401 rather than 400. "4 March 24" is ten characters long like a real date, so it gets
  // past the length test and fails on its digits.
  const Case cases[] = {
      {"login: not JSON", "/api/v1/auth/login", "{email", 400, "INVALID_JSON"},
      {"login: not an object", "/api/v1/auth/login", "[1]", 400},
      {"login: e-mail shape", "/api/v1/auth/login", R"({"email":"ann.example.com","password":"x"})",
       400},
      {"login: e-mail with a space", "/api/v1/auth/login",
       R"({"email":"ann @example.com","password":"x"})", 400},
      {"login: empty password", "/api/v1/auth/login",
       R"({"email":"ann@example.com","password":""})", 400},
      {"login: password missing", "/api/v1/auth/login", R"({"email":"ann@example.com"})", 400},
      {"refresh: 9 characters", "/api/v1/auth/refresh", R"({"refreshToken":"123456789"})", 400},
      {"refresh: not text", "/api/v1/auth/refresh", R"({"refreshToken":1234567890})", 400},
      {"refresh: 10 characters is a shape that passes", "/api/v1/auth/refresh",
       R"({"refreshToken":"1234567890"})", 401, "INVALID_REFRESH_TOKEN"},
      {"logout: refresh token missing", "/api/v1/auth/logout", "{}", 400},
      {"heartbeat: deviceNow without offset", "/api/v1/time/heartbeat",
       R"({"deviceNow":"2024-03-04T09:00:00"})", 400},
      {"sync: deviceNow missing", sync.c_str(), R"({"events":[]})", 400},
      {"sync: deviceId not a UUID", sync.c_str(),
       R"({"deviceId":"desk-1",)" + deviceNow + R"(,"events":[]})", 400},
      {"sync: events missing", sync.c_str(), "{" + deviceNow + "}", 400},
      {"sync: events not a list", sync.c_str(), "{" + deviceNow + R"(,"events":{}})", 400},
      {"sync: 501 events", sync.c_str(), "{" + deviceNow + R"(,"events":)" + events(501) + "}",
       400},
      {"sync: 500 events pass", sync.c_str(), "{" + deviceNow + R"(,"events":)" + events(500) + "}",
       200, ""},
      {"sync: clientEventId not a UUID", sync.c_str(),
       "{" + deviceNow +
           R"(,"events":[{"clientEventId":"1234","type":"start","occurredAt":"2024-03-04T09:00:00Z"}]})",
       400},
      {"sync: upper-case UUID passes", sync.c_str(),
       "{" + deviceNow +
           R"(,"events":[{"clientEventId":"ABCDEF00-0000-1000-8000-00000000000A","type":"end","occurredAt":"2024-03-04T09:00:00Z"}]})",
       200, ""},
      {"sync: unknown type", sync.c_str(),
       "{" + deviceNow +
           R"(,"events":[{"clientEventId":"abcdef00-0000-4000-8000-00000000000b","type":"pause","occurredAt":"2024-03-04T09:00:00Z"}]})",
       400},
      {"sync: occurredAt not a date-time", sync.c_str(),
       "{" + deviceNow +
           R"(,"events":[{"clientEventId":"abcdef00-0000-4000-8000-00000000000c","type":"start","occurredAt":"yesterday"}]})",
       400},
      {"sync: confirmNewSession not a boolean", sync.c_str(),
       "{" + deviceNow +
           R"(,"events":[{"clientEventId":"abcdef00-0000-4000-8000-00000000000d","type":"start","occurredAt":"2024-03-04T09:00:00Z","confirmNewSession":"yes"}]})",
       400},
      {"correction: sessionId not a UUID", "/api/v1/corrections",
       correctionWith(R"(,"sessionId":"s-1")"), 400},
      {"correction: workDate shape", "/api/v1/corrections",
       R"({"workDate":"4 March 24","proposed":{"startedAt":"2024-03-04T08:00:00Z","endedAt":null,"breaks":[]},"reason":"abc"})",
       400},
      {"correction: reason of 2 characters", "/api/v1/corrections",
       R"({"workDate":"2024-03-04","proposed":{"startedAt":"2024-03-04T08:00:00Z","endedAt":null,"breaks":[]},"reason":"ab"})",
       400},
      {"correction: reason of 3 characters passes", "/api/v1/corrections",
       R"({"workDate":"2024-03-04","proposed":{"startedAt":"2024-03-04T08:00:00Z","endedAt":null,"breaks":[]},"reason":"abc"})",
       201, ""},
      {"correction: reason of 1001 characters", "/api/v1/corrections",
       R"({"workDate":"2024-03-04","proposed":{"startedAt":"2024-03-04T08:00:00Z","endedAt":null,"breaks":[]},"reason":")" +
           std::string(1001, 'r') + "\"}",
       400},
      {"correction: reason of 1000 characters passes", "/api/v1/corrections",
       R"({"workDate":"2024-03-04","proposed":{"startedAt":"2024-03-04T08:00:00Z","endedAt":null,"breaks":[]},"reason":")" +
           std::string(1000, 'r') + "\"}",
       201, ""},
      {"correction: endedAt missing", "/api/v1/corrections",
       R"({"workDate":"2024-03-04","proposed":{"startedAt":"2024-03-04T08:00:00Z","breaks":[]},"reason":"abc"})",
       400},
      {"correction: break end not a date-time", "/api/v1/corrections",
       R"({"workDate":"2024-03-04","proposed":{"startedAt":"2024-03-04T08:00:00Z","endedAt":null,"breaks":[{"startedAt":"2024-03-04T09:00:00Z","endedAt":"soon"}]},"reason":"abc"})",
       400},
  };
  for (const auto& c : cases) {
    // The rows run in order against the same service and with the same access token, the login and
    // refresh rows included.
    HttpReply reply = service.request("POST", c.path, c.body, bearer(tokens.accessToken));
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    if (*c.code) {
      EXPECT_EQ(errorCodeOf(reply), c.code) << c.name;
    }
  }
}

TEST_F(Validation, SessionsQueryIsChecked) {
  // "0" and "1001" are numbers just outside 1 to 1000, while "abc" is no number. "2024-13-01" has
  // the right shape but no such month. The last query holds two real days in the wrong order, so
  // it reaches the comparison of from with to.
  for (const char* query : {"?limit=0", "?limit=abc", "?limit=1001", "?from=2024-13-01",
                            "?to=yesterday", "?from=2024-03-05&to=2024-03-04"}) {
    HttpReply reply = get(std::string("/api/v1/time/sessions") + query);
    EXPECT_EQ(reply.status, 400) << query;
    EXPECT_EQ(errorCodeOf(reply), "VALIDATION_ERROR") << query;
  }
}

}  // namespace
}  // namespace zelk::service
