// The client against a scripted transport: what goes out, how answers are read, and the
// token renewal with every outcome of its failure.

#include "client/api_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include <future>

#include "client/errors.h"
#include "client/testing/fake_token_store.h"
#include "client/testing/fake_transport.h"
#include "client/testing/run_coroutine.h"
#include "engine/testing/fake_time.h"

namespace zelk::client {
namespace {
namespace asio = boost::asio;
using ::testing::ElementsAre;
using testing::FakeTokenStore;
using testing::FakeTransport;
using ::testing::Pair;

constexpr const char* kSnapshot =
    R"({"status":"not_started","session":null,"serverNow":"2024-03-04T09:05:00.000Z"})";
constexpr const char* kProfile =
    R"({"name":"Ada","email":"ada@example.test","timezone":"Europe/Berlin","settings":)"
    R"({"workdayStart":"08:00","workdayEnd":"16:30","workDays":[1,2,3,4],)"
    R"("dailyTargetMin":450,"weeklyTargetMin":1800}})";
constexpr const char* kRenewed =
    R"({"accessToken":"new-access","refreshToken":"new-refresh-token","expiresIn":900})";

// A small service: answers authorised calls only for the token named in `validToken`, and
// renewals with `renewStatus` (200 gives kRenewed, which makes "new-access" valid).
class ClientTest : public ::testing::Test {
 protected:
  ClientTest() {
    transport->respond([this](const HttpRequest& request) -> HttpResponse {
      std::string_view url = request.url;
      if (url.ends_with("/auth/refresh")) {
        if (renewUnreachable) throw TransportError("Connection refused");
        if (renewStatus / 100 != 2) return FakeTransport::answer(renewStatus, "", "Refused");
        validToken = "new-access";
        return FakeTransport::answer(renewStatus, kRenewed);
      }
      if (url.ends_with("/auth/login") || url.ends_with("/auth/logout"))
        return FakeTransport::answer(200, login);
      if (headerValue(request.headers, "authorization") != "Bearer " + validToken)
        return FakeTransport::answer(401, R"({"error":{"code":"UNAUTHORIZED","message":"No."}})");
      if (url.ends_with("/me") || url.ends_with("/me/settings"))
        return FakeTransport::answer(200, kProfile);
      if (url.ends_with("/corrections")) return FakeTransport::answer(201, R"({"id":"c-1"})");
      if (url.ends_with("/time/sync"))
        return FakeTransport::answer(200,
                                     std::string(R"({"results":[],"snapshot":)") + kSnapshot + "}");
      if (url.find("/time/sessions?") != std::string_view::npos)
        return FakeTransport::answer(200, R"({"sessions":[]})");
      return FakeTransport::answer(200, kSnapshot);
    });
  }

  ApiClient makeClient(std::string baseUrl = "https://zelk.example.test") {
    return ApiClient(
        ClientOptions{std::move(baseUrl), tokens, [this] { ++authLost; }, transport, 15000, uuid});
  }

  template <class T>
  T run(asio::awaitable<T> coroutine) {
    return testing::runCoroutine(context, std::move(coroutine));
  }

  // Starts every coroutine before any of them gets an answer, then runs them all.
  template <class T>
  std::vector<std::future<T>> runTogether(std::vector<asio::awaitable<T>> coroutines) {
    std::vector<std::future<T>> futures;
    for (auto& coroutine : coroutines)
      futures.push_back(asio::co_spawn(context, std::move(coroutine), asio::use_future));
    context.restart();
    context.run();
    return futures;
  }

  std::vector<std::string> bearersSentTo(const std::string& path) {
    std::vector<std::string> bearers;
    for (const auto& request : transport->requestsTo(path))
      bearers.emplace_back(headerValue(request.headers, "authorization"));
    return bearers;
  }

  asio::io_context context;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<FakeTokenStore> tokens =
      std::make_shared<FakeTokenStore>(TokenPair::make("old-access", "old-refresh-token"));
  engine::testing::SequenceUuid uuid;
  std::string validToken = "old-access";
  int renewStatus = 200;
  bool renewUnreachable = false;
  std::string login = R"({"refreshToken":"r-0123456789","accessToken":"a-1","user":{"id":1}})";
  int authLost = 0;
};

TEST_F(ClientTest, RequestsCarryMethodAddressHeadersAndBodiesInOrder) {
  auto client = makeClient("https://zelk.example.test///");
  tokens->record.reset();
  validToken = "a-1";
  run(client.login("ada@example.test", " pass word "));
  Profile profile = run(client.me());
  run(client.setTimezone("Europe/Berlin"));
  run(client.heartbeat("2024-03-04T09:05:00.000Z"));
  run(client.sync({{"e-1", core::PunchAction::Start, "2024-03-04T08:00:00.000Z", true},
                   {"e-2", core::PunchAction::Break, "2024-03-04T10:00:00.000Z", false}},
                  "2024-03-04T10:00:01.000Z", "d-1"));
  run(client.sessions("2024-03-04", "2024-03-08"));
  run(client.sessions(std::nullopt, ""));
  run(client.createCorrection({"s-1",
                               "2024-03-04",
                               {"2024-03-04T08:05:00.000Z",
                                std::nullopt,
                                {{"2024-03-04T10:00:00.000Z", "2024-03-04T10:15:00.000Z"},
                                 {"2024-03-04T12:00:00.000Z", std::nullopt}}},
                               "Started elsewhere."}));

  const auto& sent = transport->requests();
  ASSERT_EQ(sent.size(), 8u);
  struct Expected {
    const char* method;
    const char* url;
    const char* body;
  };
  const Expected expected[] = {
      {"POST", "https://zelk.example.test/api/v1/auth/login",
       R"({"email":"ada@example.test","password":" pass word "})"},
      {"GET", "https://zelk.example.test/api/v1/me", ""},
      {"PATCH", "https://zelk.example.test/api/v1/me/settings", R"({"timezone":"Europe/Berlin"})"},
      {"POST", "https://zelk.example.test/api/v1/time/heartbeat",
       R"({"deviceNow":"2024-03-04T09:05:00.000Z"})"},
      {"POST", "https://zelk.example.test/api/v1/time/sync",
       R"({"deviceId":"d-1","deviceNow":"2024-03-04T10:00:01.000Z","events":[)"
       R"({"clientEventId":"e-1","type":"start","occurredAt":"2024-03-04T08:00:00.000Z",)"
       R"("confirmNewSession":true},)"
       R"({"clientEventId":"e-2","type":"break","occurredAt":"2024-03-04T10:00:00.000Z"}]})"},
      {"GET",
       "https://zelk.example.test/api/v1/time/sessions?limit=200&from=2024-03-04&to=2024-03-08",
       ""},
      {"GET", "https://zelk.example.test/api/v1/time/sessions?limit=200", ""},
      {"POST", "https://zelk.example.test/api/v1/corrections",
       R"({"sessionId":"s-1","workDate":"2024-03-04","proposed":{"startedAt":)"
       R"("2024-03-04T08:05:00.000Z","endedAt":null,"breaks":[{"startedAt":)"
       R"("2024-03-04T10:00:00.000Z","endedAt":"2024-03-04T10:15:00.000Z"},)"
       R"({"startedAt":"2024-03-04T12:00:00.000Z","endedAt":null}]},"reason":"Started elsewhere."})"},
  };
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(sent[i].url);
    EXPECT_EQ(sent[i].method, expected[i].method);
    EXPECT_EQ(sent[i].url, expected[i].url);
    EXPECT_EQ(sent[i].body, expected[i].body);
    EXPECT_EQ(sent[i].timeoutMs, 15000);
  }
  // Sign-in goes out without a bearer; later calls use the token it stored.
  EXPECT_THAT(sent[0].headers, ElementsAre(Pair("content-type", "application/json")));
  EXPECT_THAT(sent[1].headers, ElementsAre(Pair("content-type", "application/json"),
                                           Pair("authorization", "Bearer a-1")));
  EXPECT_THAT(sent[7].headers, ElementsAre(Pair("content-type", "application/json"),
                                           Pair("authorization", "Bearer a-1"),
                                           Pair("idempotency-key", ::testing::_)));
  EXPECT_EQ(profile.name, "Ada");
  EXPECT_EQ(profile.timezone, "Europe/Berlin");
  EXPECT_EQ(profile.settings.workdayEnd, "16:30");
  EXPECT_EQ(profile.settings.workDays, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(profile.settings.dailyTargetMin, 450);
}

TEST_F(ClientTest, LoginStoresTheAnswerWholeAndARefusalStoresNothing) {
  auto client = makeClient();
  tokens->record.reset();
  run(client.login("ada@example.test", "pw"));
  ASSERT_TRUE(tokens->record);
  EXPECT_EQ(tokens->record->serialize(), login);
  EXPECT_TRUE(run(client.hasSession()));

  tokens->record.reset();
  login = R"({"error":{"code":"INVALID_CREDENTIALS","message":"Wrong."}})";
  transport->respond(
      [](const HttpRequest&) { return FakeTransport::answer(401, R"({"error":{}})"); });
  try {
    run(client.login("ada@example.test", "bad"));
    FAIL() << "expected ApiError";
  } catch (const ApiError& error) {
    EXPECT_EQ(error.status(), 401);
  }
  EXPECT_FALSE(tokens->record);
  EXPECT_FALSE(run(client.hasSession()));
  EXPECT_TRUE(transport->requestsTo("/auth/refresh").empty());
  EXPECT_EQ(authLost, 0);
}

struct AnswerCase {
  const char* name;
  int status;
  const char* body;
  const char* reason;
  const char* code;  // nullptr: no ApiError expected
  const char* message;
};

TEST_F(ClientTest, AnswersOutside2xxBecomeApiErrorsWithCodeMessageAndBody) {
  const AnswerCase cases[] = {
      {"empty 503", 503, "", "Service Unavailable", "HTTP_503", "Service Unavailable"},
      {"error body", 400, R"({"error":{"code":"VALIDATION","message":"Bad date."}})", "Bad Request",
       "VALIDATION", "Bad date."},
      {"error without members", 404, R"({"error":{}})", "Not Found", "HTTP_404", "Not Found"},
      {"error members not text", 409, R"({"error":{"code":7,"message":null}})", "", "HTTP_409", ""},
      {"no reason text", 500, "", "", "HTTP_500", ""},
  };
  auto client = makeClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    transport->respond(
        [&](const HttpRequest&) { return FakeTransport::answer(c.status, c.body, c.reason); });
    try {
      run(client.today());
      ADD_FAILURE() << "expected ApiError";
    } catch (const ApiError& error) {
      EXPECT_EQ(error.status(), c.status);
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(error.message(), c.message);
      EXPECT_EQ(error.kind(), "ApiError");
      if (*c.body)
        EXPECT_EQ(boost::json::serialize(error.body()), c.body);
      else
        EXPECT_TRUE(error.body().is_null());
    }
  }
}

TEST_F(ClientTest, SyncAndHeartbeatAnswersAreReadIntoTheirRecords) {
  auto client = makeClient();
  transport->respond([](const HttpRequest& request) {
    if (request.url.ends_with("/time/heartbeat"))
      return FakeTransport::answer(
          200, R"({"status":"working","skewMs":-1250,"session":null,"extra":"kept",)"
               R"("serverNow":"2024-03-04T09:05:00.000Z"})");
    return FakeTransport::answer(
        200, std::string(R"({"results":[{"clientEventId":"e-1","result":"applied"},)"
                         R"({"clientEventId":"e-2","result":"conflict",)"
                         R"("code":"SESSION_OPEN_ON_OTHER_DEVICE"}],"snapshot":)") +
                 kSnapshot + "}");
  });
  SyncResponse synced = run(client.sync({}, "2024-03-04T09:05:00.000Z", std::nullopt));
  ASSERT_EQ(synced.results.size(), 2u);
  EXPECT_FALSE(synced.results[0].isConflict());
  EXPECT_FALSE(synced.results[0].code);
  EXPECT_TRUE(synced.results[1].isConflict());
  EXPECT_EQ(synced.results[1].code, "SESSION_OPEN_ON_OTHER_DEVICE");
  EXPECT_EQ(synced.snapshot.serialize(), kSnapshot);
  EXPECT_EQ(transport->requests().back().body,
            R"({"deviceNow":"2024-03-04T09:05:00.000Z","events":[]})")
      << "no deviceId member without a device id";

  HeartbeatResponse beat = run(client.heartbeat("2024-03-04T09:05:01.250Z"));
  EXPECT_EQ(beat.skewMs, -1250);
  EXPECT_EQ(
      beat.snapshot.serialize(),
      R"({"status":"working","session":null,"extra":"kept","serverNow":"2024-03-04T09:05:00.000Z"})");
}

TEST_F(ClientTest, EmptySuccessIsNullAndTextThatIsNotJsonIsAParseFailure) {
  auto client = makeClient();
  transport->respond([](const HttpRequest&) { return FakeTransport::answer(201, ""); });
  EXPECT_EQ(run(client.createCorrection({})), "null");

  for (int status : {200, 502}) {
    transport->respond([&](const HttpRequest&) {
      return FakeTransport::answer(status, "<html>Bad gateway</html>", "Bad Gateway");
    });
    EXPECT_THROW(run(client.today()), ParseError) << status;
  }
  // Valid JSON in the wrong shape fails the same way, not as a service or network error.
  transport->respond([](const HttpRequest&) { return FakeTransport::answer(200, "[1]"); });
  EXPECT_THROW(run(client.me()), ParseError);
}

TEST_F(ClientTest, TransportFailureIsNetworkErrorCarryingTheCause) {
  auto client = makeClient();
  transport->respond([](const HttpRequest&) -> HttpResponse {
    throw TransportError("Could not resolve host: zelk.example.test");
  });
  try {
    run(client.today());
    FAIL() << "expected NetworkError";
  } catch (const NetworkError& error) {
    EXPECT_STREQ(error.what(), "Cannot reach the server.");
    EXPECT_EQ(error.cause(), "Could not resolve host: zelk.example.test");
    EXPECT_EQ(error.kind(), "NetworkError");
  }
  EXPECT_TRUE(tokens->record) << "a network failure never touches the tokens";
}

TEST_F(ClientTest, CallsMeeting401TogetherShareOneRenewalAndEachRepeatsOnce) {
  auto client = makeClient();
  validToken = "not-yet";  // the old token is refused; the renewal makes "new-access" valid
  std::vector<asio::awaitable<DaySnapshot>> calls;
  calls.push_back(client.today());
  calls.push_back(client.today());
  calls.push_back(client.today());
  for (auto& future : runTogether(std::move(calls)))
    EXPECT_EQ(future.get().status(), core::WorkStatus::NotStarted);

  auto renewals = transport->requestsTo("/auth/refresh");
  ASSERT_EQ(renewals.size(), 1u);
  EXPECT_EQ(renewals[0].body, R"({"refreshToken":"old-refresh-token"})");
  EXPECT_EQ(headerValue(renewals[0].headers, "authorization"), "");
  EXPECT_THAT(bearersSentTo("/time/today"),
              ElementsAre("Bearer old-access", "Bearer old-access", "Bearer old-access",
                          "Bearer new-access", "Bearer new-access", "Bearer new-access"));
  EXPECT_EQ(tokens->record->serialize(), kRenewed) << "the renewal answer is stored whole";
  EXPECT_EQ(authLost, 0);

  // The slot is free again: a later 401 starts a new renewal with the stored record.
  validToken = "rotated-elsewhere";
  run(client.me());
  renewals = transport->requestsTo("/auth/refresh");
  ASSERT_EQ(renewals.size(), 2u);
  EXPECT_EQ(renewals[1].body, R"({"refreshToken":"new-refresh-token"})");
}

TEST_F(ClientTest, ARepeatAnswered401AgainFailsWithoutASecondRenewal) {
  auto client = makeClient();
  validToken = "never";
  transport->respond([this](const HttpRequest& request) {
    if (request.url.ends_with("/auth/refresh")) return FakeTransport::answer(200, kRenewed);
    return FakeTransport::answer(401, "", "Unauthorized");
  });
  try {
    run(client.today());
    FAIL() << "expected ApiError";
  } catch (const ApiError& error) {
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(error.code(), "HTTP_401");
  }
  EXPECT_EQ(transport->requestsTo("/auth/refresh").size(), 1u);
  EXPECT_EQ(transport->requestsTo("/time/today").size(), 2u);
  EXPECT_EQ(authLost, 0);
}

TEST_F(ClientTest, FailedRenewalClearsOrKeepsTheRecordByStatusAndReportsAuthLost) {
  struct Case {
    int renewStatus;
    bool recordKept;
  };
  for (Case c :
       {Case{400, false}, Case{401, false}, Case{403, true}, Case{500, true}, Case{503, true}}) {
    SCOPED_TRACE(c.renewStatus);
    tokens->record = TokenPair::make("old-access", "old-refresh-token");
    validToken = "not-yet";
    renewStatus = c.renewStatus;
    authLost = 0;
    auto client = makeClient();
    std::vector<asio::awaitable<Profile>> calls;
    calls.push_back(client.me());
    calls.push_back(client.me());
    for (auto& future : runTogether(std::move(calls))) {
      try {
        future.get();
        ADD_FAILURE() << "expected ApiError";
      } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 401);
      }
    }
    EXPECT_EQ(authLost, 2) << "each call that lost its authorisation reports it";
    EXPECT_EQ(tokens->record.has_value(), c.recordKept);
    EXPECT_EQ(run(client.hasSession()), c.recordKept);
  }
  EXPECT_EQ(transport->requestsTo("/auth/refresh").size(), 5u) << "one renewal per round";
}

TEST_F(ClientTest, RenewalThatCannotReachTheServiceRaisesNetworkErrorToEveryWaiter) {
  auto client = makeClient();
  validToken = "not-yet";
  renewUnreachable = true;
  std::vector<asio::awaitable<DaySnapshot>> calls;
  calls.push_back(client.today());
  calls.push_back(client.today());
  for (auto& future : runTogether(std::move(calls))) EXPECT_THROW(future.get(), NetworkError);
  EXPECT_EQ(transport->requestsTo("/auth/refresh").size(), 1u);
  EXPECT_EQ(tokens->record->accessToken(), "old-access");
  EXPECT_EQ(authLost, 0);
}

TEST_F(ClientTest, A401WithoutTokenRecordFailsAtOnce) {
  auto client = makeClient();
  tokens->record.reset();
  EXPECT_THROW(run(client.today()), ApiError);
  EXPECT_THAT(bearersSentTo("/time/today"), ElementsAre(""));
  EXPECT_TRUE(transport->requestsTo("/auth/refresh").empty());
  EXPECT_EQ(authLost, 0);
}

TEST_F(ClientTest, EachCorrectionHasItsOwnKeyAndItsRepeatAfterARenewalKeepsIt) {
  auto client = makeClient();
  run(client.createCorrection({}));
  run(client.createCorrection({}));
  validToken = "not-yet";
  run(client.createCorrection({}));
  std::vector<std::string> keys;
  for (const auto& request : transport->requestsTo("/corrections"))
    keys.emplace_back(headerValue(request.headers, "idempotency-key"));
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_NE(keys[1], keys[2]);
  EXPECT_EQ(keys[2], keys[3]) << "the repeat after the renewal";
}

TEST_F(ClientTest, LogoutSendsTheRefreshTokenIgnoresFailuresAndAlwaysClears) {
  auto client = makeClient();
  transport->respond(
      [](const HttpRequest&) -> HttpResponse { throw TransportError("Connection refused"); });
  run(client.logout());
  auto sent = transport->requestsTo("/auth/logout");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"refreshToken":"old-refresh-token"})");
  EXPECT_EQ(headerValue(sent[0].headers, "authorization"), "Bearer old-access");
  EXPECT_FALSE(tokens->record);

  run(client.logout());  // no record: nothing is sent, the absent record is cleared
  EXPECT_EQ(transport->requests().size(), 1u);
  EXPECT_EQ(tokens->clears, 2);
}

TEST(ClientBaseUrl, TrailingSlashesGoAndPlainHttpIsOnlyForThisMachine) {
  auto tokens = std::make_shared<FakeTokenStore>();
  auto transport = std::make_shared<FakeTransport>();
  auto make = [&](std::string url) {
    return ApiClient(ClientOptions{url, tokens, {}, transport, 15000, {}});
  };
  struct Case {
    const char* url;
    const char* kept;  // nullptr: refused
  };
  const Case cases[] = {
      {"https://zelk.example.test///", "https://zelk.example.test"},
      {"https://zelk.example.test/tenant/", "https://zelk.example.test/tenant"},
      {"http://localhost:4000/", "http://localhost:4000"},
      {"http://127.0.0.1:4000", "http://127.0.0.1:4000"},
      {"http://127.10.0.3", "http://127.10.0.3"},
      {"http://[::1]:4000", "http://[::1]:4000"},
      {"HTTP://LOCALHOST:4000", "HTTP://LOCALHOST:4000"},
      {"http://zelk.example.test", nullptr},
      {"http://192.168.1.10:4000", nullptr},
      {"http://localhost.example.test", nullptr},
      {"http://localhost:4000@zelk.example.test/", nullptr},
      {"http://127.0.0.1.example.test", nullptr},
      {"ftp://localhost", nullptr},
      {"localhost:4000", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    if (c.kept)
      EXPECT_EQ(make(c.url).baseUrl(), c.kept);
    else
      EXPECT_THROW(make(c.url), std::invalid_argument);
  }
}

}  // namespace
}  // namespace zelk::client
