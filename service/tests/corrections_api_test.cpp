/*
 * Sends correction requests over HTTP to a running service and checks both the answer and what
 * lands in the database. A test builds a body with correction(), alters it where needed and posts
 * it under an idempotency key. It then counts the pending rows directly in the SQLite file, so a
 * refusal or a repeat that stored something would show. gtest builds the fixture anew for each
 * test, so counts and keys belong to that test's own service process.
 */
#include "service_test_support.h"

#include <sqlite3.h>

namespace zelk::service {
namespace {

class CorrectionsApi : public ServiceTest {
 protected:
  // Equal arguments give equal bodies, which the idempotency tests rely on when they call this
  // twice for one request. The instants already carry milliseconds and a Z, so the service's
  // answer can be compared with them directly.
  json::object correction(const std::string& reason = "Started on the desktop while offline.") {
    return json::object{
        {"sessionId", nullptr},
        {"workDate", "2024-03-04"},
        {"proposed", json::object{{"startedAt", "2024-03-04T08:05:00.000Z"},
                                  {"endedAt", nullptr},
                                  {"breaks", json::array{json::object{
                                                 {"startedAt", "2024-03-04T10:00:00.000Z"},
                                                 {"endedAt", "2024-03-04T10:15:00.000Z"}}}}}},
        {"reason", reason}};
  }
  // post() adds Ann's bearer token to these headers. Without a key the header is left out
  // altogether rather than sent empty.
  HttpReply send(const json::object& body, const std::optional<std::string>& key) {
    std::map<std::string, std::string> headers;
    if (key) headers["idempotency-key"] = *key;
    return post("/api/v1/corrections", body, headers);
  }
  // Opens its own read-only connection to the service's database, so the count does not depend on
  // what the API reports. Only rows still pending are counted.
  int storedCorrections() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(service.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM corrections WHERE status = 'pending'", -1, &s,
                       nullptr);
    // A count(*) without grouping yields exactly one row, so a single step is enough.
    sqlite3_step(s);
    int n = sqlite3_column_int(s, 0);
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
  }
};

TEST_F(CorrectionsApi, ACorrectionIsStoredPendingWithAnId) {
  HttpReply created = send(correction(), testUuid());
  ASSERT_EQ(created.status, 201) << created.body;
  auto answer = bodyOf(created).as_object();
  EXPECT_EQ(answer.at("status"), "pending");
  EXPECT_EQ(answer.at("id").as_string().size(), 36u);
  EXPECT_EQ(answer.at("proposed"), correction().at("proposed"));
  EXPECT_EQ(storedCorrections(), 1);
}

TEST_F(CorrectionsApi, TheSameIdempotencyKeyGivesTheSameAnswerAndStoresOneCorrection) {
  const std::string key = testUuid();
  HttpReply first = send(correction(), key);
  HttpReply again = send(correction(), key);
  ASSERT_EQ(first.status, 201);
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(storedCorrections(), 1);

  // The key is tied to the content it first came with. Another reason under that key is a
  // conflict, and it stores nothing: the count of 2 below is made up of the first request and the
  // one with a new key.
  HttpReply otherBody = send(correction("A different reason."), key);
  EXPECT_EQ(otherBody.status, 409);
  EXPECT_EQ(errorCodeOf(otherBody), "IDEMPOTENCY_KEY_REUSED");

  HttpReply otherKey = send(correction(), testUuid());
  EXPECT_NE(bodyOf(otherKey).at("id"), bodyOf(first).at("id"));
  EXPECT_EQ(storedCorrections(), 2);
}

TEST_F(CorrectionsApi, ARepeatWrittenDifferentlyIsStillTheSameRequest) {
  const std::string key = testUuid();
  HttpReply first = send(correction(), key);
  ASSERT_EQ(first.status, 201) << first.body;
  // Members in another order, instants without milliseconds or with an offset.
  const std::string reordered =
      R"({"reason":"Started on the desktop while offline.","proposed":{"breaks":[{"endedAt":"2024-03-04T11:15:00+01:00",)"
      R"("startedAt":"2024-03-04T10:00:00Z"}],"endedAt":null,"startedAt":"2024-03-04T08:05Z"},"workDate":"2024-03-04",)"
      R"("sessionId":null})";
  // The text goes out through request() exactly as written. 11:15+01:00 is 10:15Z and 08:05Z is
  // 08:05:00.000Z, so it means the same as correction() although the bytes differ. A comparison of
  // raw bodies would answer 409 here.
  HttpReply again = service.request(
      "POST", "/api/v1/corrections", reordered,
      {{"authorization", "Bearer " + tokens.accessToken}, {"idempotency-key", key}});
  EXPECT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(storedCorrections(), 1);
}

TEST_F(CorrectionsApi, ProposalsAndPendingCorrectionsAreBounded) {
  // Swaps only the proposal in an otherwise valid body, and takes a fresh key so that no stored
  // answer can stand in for a real check.
  auto proposing = [&](json::object proposed) {
    auto body = correction();
    body["proposed"] = std::move(proposed);
    return send(body, testUuid());
  };
  json::array breaks;
  for (int i = 0; i < 101; ++i)
    breaks.push_back(
        json::object{{"startedAt", "2024-03-04T10:00:00Z"}, {"endedAt", "2024-03-04T10:01:00Z"}});
  HttpReply tooMany =
      proposing({{"startedAt", "2024-03-04T08:00:00Z"}, {"endedAt", nullptr}, {"breaks", breaks}});
  EXPECT_EQ(tooMany.status, 400) << tooMany.body;
  // Instants whose offset takes them outside the years the service can write back.
  for (const char* at :
       {"0000-01-01T00:00:00+00:01", "9999-12-31T23:59:00-00:01", "1969-12-31T23:59:59Z"}) {
    // In UTC the first falls at 23:59 on the day before year 0 begins, the second at midnight
    // opening year 10000, and the third one second before the epoch.
    HttpReply unreadable =
        proposing({{"startedAt", at}, {"endedAt", nullptr}, {"breaks", json::array{}}});
    EXPECT_EQ(unreadable.status, 400) << at << ": " << unreadable.body;
    EXPECT_EQ(errorCodeOf(unreadable), "VALIDATION_ERROR") << at;
  }
  EXPECT_EQ(storedCorrections(), 0);

  const std::string firstKey = testUuid();
  ASSERT_EQ(send(correction(), firstKey).status, 201);
  // Together with firstKey this makes five pending corrections for 2024-03-04, so the next one is
  // refused.
  for (int i = 1; i < 5; ++i) ASSERT_EQ(send(correction(), testUuid()).status, 201) << i;
  HttpReply sixth = send(correction(), testUuid());
  EXPECT_EQ(sixth.status, 409);
  EXPECT_EQ(errorCodeOf(sixth), "TOO_MANY_PENDING_CORRECTIONS");
  // The key must be looked up before the limit is applied, otherwise a client that lost its answer
  // would get 409 for a correction that is stored.
  EXPECT_EQ(send(correction(), firstKey).status, 201);  // a repeat is still answered
  auto otherDay = correction();
  otherDay["workDate"] = "2024-03-05";
  // The limit counts per work date: five on the 4th and one on the 5th give the six rows below.
  EXPECT_EQ(send(otherDay, testUuid()).status, 201);
  EXPECT_EQ(storedCorrections(), 6);
}

TEST_F(CorrectionsApi, TheSameKeyFromAnotherAccountIsItsOwn) {
  const std::string key = testUuid();
  ASSERT_EQ(send(correction(), key).status, 201);
  service.addUser("bob@example.com", "bob-secret-1");
  auto bob = service.signIn("bob@example.com", "bob-secret-1");
  // Calls request() with Bob's token because post() would sign as Ann. The same key and body give
  // a second row, so keys are kept apart by account.
  HttpReply bobs =
      service.request("POST", "/api/v1/corrections", json::serialize(correction()),
                      {{"authorization", "Bearer " + bob.accessToken}, {"idempotency-key", key}});
  EXPECT_EQ(bobs.status, 201);
  EXPECT_EQ(storedCorrections(), 2);
}

TEST_F(CorrectionsApi, AnOwnSessionMayBeNamedInEitherCase) {
  HttpReply started =
      post("/api/v1/time/sync", syncBody({syncEvent("start", secondsFromNow(-10))}));
  std::string session(bodyOf(started).at("snapshot").at("session").at("id").as_string());
  // toupper needs a value that fits unsigned char; passing a negative char would be undefined
  // behaviour.
  for (auto& c : session) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto body = correction();
  body["sessionId"] = session;
  HttpReply created = send(body, testUuid());
  EXPECT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(storedCorrections(), 1);
}

TEST_F(CorrectionsApi, ASessionOfSomeoneElseCannotBeNamed) {
  service.addUser("bob@example.com", "bob-secret-1");
  auto bob = service.signIn("bob@example.com", "bob-secret-1");
  HttpReply started =
      service.request("POST", "/api/v1/time/sync",
                      json::serialize(syncBody({syncEvent("start", secondsFromNow(-10))})),
                      {{"authorization", "Bearer " + bob.accessToken}});
  std::string bobsSession(bodyOf(started).at("snapshot").at("session").at("id").as_string());
  auto body = correction();
  body["sessionId"] = bobsSession;
  HttpReply refused = send(body, testUuid());
  // The answer is the one for a session that cannot be found, not a 403, and no row is left
  // behind.
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(errorCodeOf(refused), "SESSION_NOT_FOUND");
  EXPECT_EQ(storedCorrections(), 0);
}

}  // namespace
}  // namespace zelk::service
