/*
 * Checks the scripted faults that let tests imitate a bad network or a failing service. A test
 * queues a fault for a path, sends a request there and then reads today's status, which tells
 * whether the request was handled behind the failure the client saw. That is what separates the
 * kinds: delay and lose_answer commit the punch, while drop and status leave the account
 * untouched.
 */
#include "service_test_support.h"

#include <chrono>

namespace zelk::service {
namespace {

// Relies on the default options of ServiceTest, which switch faults on.
class Faults : public ServiceTest {};

TEST_F(Faults, DelayHandlesTheRequestAndHoldsBackTheAnswer) {
  // The 1500 ms delay is far beyond the 300 ms time-out given below, so the client gives up first.
  service.scriptFault(R"({"path":"/api/v1/time/sync","fault":"delay","delayMs":1500})");
  const json::array batch{syncEvent("start", secondsFromNow(-5))};
  // A client whose time-out is shorter than the delay sees no answer, yet the punch is stored.
  EXPECT_THROW(service.request("POST", "/api/v1/time/sync", json::serialize(syncBody(batch)),
                               bearer(tokens.accessToken), 300),
               std::runtime_error);
  EXPECT_EQ(bodyOf(get("/api/v1/time/today")).at("status"), "working");

  service.scriptFault(R"({"path":"/api/v1/time/today","fault":"delay","delayMs":400})");
  // The steady clock cannot be set back or forward during the wait, so the measured time is real.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/api/v1/time/today").status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
}

TEST_F(Faults, DropClosesWithoutHandlingTheRequest) {
  service.scriptFault(R"({"path":"/api/v1/time/sync","fault":"drop"})");
  // Kept in a variable so that the retry sends the same event id; the final 200 then shows the
  // path answering normally again.
  const json::array batch{syncEvent("start", secondsFromNow(-5))};
  EXPECT_THROW(post("/api/v1/time/sync", syncBody(batch)), std::runtime_error);
  EXPECT_EQ(bodyOf(get("/api/v1/time/today")).at("status"), "not_started");
  EXPECT_EQ(post("/api/v1/time/sync", syncBody(batch)).status, 200);  // the fault is used up
}

TEST_F(Faults, LoseAnswerCommitsTheRequestThenCloses) {
  service.scriptFault(R"({"path":"/api/v1/time/sync","fault":"lose_answer"})");
  EXPECT_THROW(post("/api/v1/time/sync", syncBody({syncEvent("start", secondsFromNow(-5))})),
               std::runtime_error);
  // To the client this looks just like a drop; only the stored punch tells the two apart.
  EXPECT_EQ(bodyOf(get("/api/v1/time/today")).at("status"), "working");
}

TEST_F(Faults, StatusAnswersTheNextKRequestsWithoutHandlingThem) {
  service.scriptFault(R"({"path":"/api/v1/time/sync","fault":"status","status":503,"count":2})");
  const json::array batch{syncEvent("start", secondsFromNow(-5))};
  for (int i = 0; i < 2; ++i) {
    HttpReply reply = post("/api/v1/time/sync", syncBody(batch));
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(errorCodeOf(reply), "INJECTED_FAULT");
  }
  // Asked on another path, so this neither meets the fault nor uses it up.
  EXPECT_EQ(bodyOf(get("/api/v1/time/today")).at("status"), "not_started");
  EXPECT_EQ(post("/api/v1/time/sync", syncBody(batch)).status, 200);
}

TEST_F(Faults, FaultsQueuePerPathAndCanBeCleared) {
  service.scriptFault(R"({"path":"/api/v1/me","fault":"status","status":500})");
  service.scriptFault(R"({"path":"/api/v1/me","fault":"status","status":502})");
  service.scriptFault(R"({"path":"/api/v1/time/today","fault":"status","status":500})");
  // Faults on one path come out in the order they were queued: 500, then 502, then normal service.
  // The one for today stays queued meanwhile, and only clearFaults() removes it.
  EXPECT_EQ(get("/api/v1/me?x=1").status, 500);  // the query is not part of the path
  EXPECT_EQ(get("/api/v1/me").status, 502);
  EXPECT_EQ(get("/api/v1/me").status, 200);
  service.clearFaults();
  EXPECT_EQ(get("/api/v1/time/today").status, 200);
}

TEST_F(Faults, BadScriptsAreRefused) {
  for (const char* script : {R"({"path":"/api/v1/me","fault":"explode"})", R"({"fault":"drop"})",
                             R"({"path":"/api/v1/me","fault":"status"})",
                             R"({"path":"/api/v1/me","fault":"status","status":99})",
                             R"({"path":"/api/v1/me","fault":"delay"})",
                             R"({"path":"/api/v1/me","fault":"drop","count":0})"}) {
    // In turn: an unknown fault, no path, status without a code, a code below 100, delay without a
    // length, and a count of zero.
    HttpReply reply = service.request("POST", "/api/v1/admin/faults", script);
    EXPECT_EQ(reply.status, 400) << script;
    EXPECT_EQ(errorCodeOf(reply), "VALIDATION_ERROR") << script;
  }
}

TEST(FaultsSwitch, TheAdminEndpointIsRefusedWithoutTheFlag) {
  // Starts its own process with default options, since the fixture would turn faults on.
  ServiceProcess service;
  HttpReply reply =
      service.request("POST", "/api/v1/admin/faults", R"({"path":"/api/v1/me","fault":"drop"})");
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(errorCodeOf(reply), "FAULTS_DISABLED");
}

}  // namespace
}  // namespace zelk::service
