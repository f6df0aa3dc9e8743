#include "service_test_support.h"

#include <sqlite3.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <thread>

namespace zelk::service {
namespace {

class AuthApi : public ServiceTest {};

TEST_F(AuthApi, SignInOpensTheProfileWithDefaultWorkSettings) {
  EXPECT_EQ(tokens.accessToken.size(), 43u);  // 256 random bits, base64url
  EXPECT_NE(tokens.accessToken, tokens.refreshToken);
  HttpReply me = get("/api/v1/me");
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.headers["content-type"], "application/json");
  EXPECT_EQ(bodyOf(me),
            json::parse(R"({"id":")" + std::string(bodyOf(me).at("id").as_string()) + R"(",
      "email":"ann@example.com","name":"Ann Example","role":"employee","timezone":"UTC",
      "settings":{"workdayStart":"09:00","workdayEnd":"17:00","workDays":[1,2,3,4,5],
                  "dailyTargetMin":480,"weeklyTargetMin":2400}})"));
}

TEST_F(AuthApi, EmailAndTheBearerSchemeCompareWithoutCase) {
  EXPECT_NO_THROW(service.signIn("ANN@Example.com", password));
  EXPECT_EQ(
      service.request("GET", "/api/v1/me", "", {{"authorization", "bearer " + tokens.accessToken}})
          .status,
      200);
}

TEST_F(AuthApi, WrongCredentialsAreRefusedWith401) {
  for (auto [who, secret] :
       {std::pair{email, "wrong-password"}, std::pair{"nobody@example.com", password}}) {
    json::object body{{"email", who}, {"password", secret}};
    HttpReply reply = service.request("POST", "/api/v1/auth/login", json::serialize(body));
    EXPECT_EQ(reply.status, 401) << who;
    EXPECT_EQ(errorCodeOf(reply), "INVALID_CREDENTIALS");
  }
}

TEST_F(AuthApi, MissingOrUnknownAccessTokenIsRefusedWith401) {
  const std::map<std::string, std::string> variants[] = {
      {},
      {{"authorization", "Bearer not-a-token-we-issued"}},
      {{"authorization", tokens.accessToken}}};
  for (const auto& headers : variants) {
    HttpReply reply = service.request("GET", "/api/v1/time/today", "", headers);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(errorCodeOf(reply), "UNAUTHORIZED");
  }
}

TEST_F(AuthApi, RefreshRotatesAndAReplayedRefreshTokenEndsTheWholeSignIn) {
  auto renew = [&](const std::string& refreshToken) {
    return service.request("POST", "/api/v1/auth/refresh",
                           json::serialize(json::object{{"refreshToken", refreshToken}}));
  };
  HttpReply renewed = renew(tokens.refreshToken);
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  auto pair = bodyOf(renewed).as_object();
  EXPECT_NE(pair.at("refreshToken"), tokens.refreshToken.c_str());
  HttpReply again = renew(std::string(pair.at("refreshToken").as_string()));
  ASSERT_EQ(again.status, 200) << again.body;
  const std::string access(bodyOf(again).at("accessToken").as_string());
  const std::string refresh(bodyOf(again).at("refreshToken").as_string());
  EXPECT_EQ(service.request("GET", "/api/v1/me", "", bearer(access)).status, 200);

  // The first token once more: someone holds a copy, so nothing of this sign-in stays valid.
  HttpReply replayed = renew(tokens.refreshToken);
  EXPECT_EQ(replayed.status, 401);
  EXPECT_EQ(errorCodeOf(replayed), "INVALID_REFRESH_TOKEN");
  EXPECT_EQ(renew(refresh).status, 401);
  EXPECT_EQ(service.request("GET", "/api/v1/me", "", bearer(access)).status, 401);
  // Another sign-in of the same account is not touched.
  auto other = service.signIn(email, password);
  EXPECT_EQ(renew(other.refreshToken).status, 200);
}

TEST_F(AuthApi, LogoutRevokesTheSignIn) {
  HttpReply out = post("/api/v1/auth/logout", json::object{{"refreshToken", tokens.refreshToken}});
  EXPECT_EQ(out.status, 204);
  EXPECT_EQ(service
                .request("POST", "/api/v1/auth/refresh",
                         json::serialize(json::object{{"refreshToken", tokens.refreshToken}}))
                .status,
            401);
  EXPECT_EQ(get("/api/v1/me").status, 401);
}

TEST_F(AuthApi, LogoutCannotEndSomeoneElsesSignIn) {
  service.addUser("bob@example.com", "bob-secret-1");
  auto bob = service.signIn("bob@example.com", "bob-secret-1");
  EXPECT_EQ(post("/api/v1/auth/logout", json::object{{"refreshToken", bob.refreshToken}}).status,
            204);
  EXPECT_EQ(service.request("GET", "/api/v1/me", "", bearer(bob.accessToken)).status, 200);
}

TEST_F(AuthApi, SecretsAreStoredOnlyAsHashes) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(service.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  auto column = [&](const char* sql) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return out;
  };
  auto hashes = column("SELECT hash FROM tokens");
  EXPECT_EQ(hashes.size(), 2u);
  for (const auto& h : hashes) {
    EXPECT_NE(h, tokens.accessToken);
    EXPECT_NE(h, tokens.refreshToken);
  }
  auto passwords = column("SELECT password_hash FROM users");
  ASSERT_EQ(passwords.size(), 1u);
  EXPECT_TRUE(passwords[0].starts_with("$argon2id$")) << passwords[0];
  sqlite3_close(db);
}

TEST_F(AuthApi, RepeatedFailuresSlowDownTheNextSignInOfTheAccountAndOfTheAddress) {
  auto attempt = [&](const std::string& who, const std::string& secret) {
    auto started = std::chrono::steady_clock::now();
    HttpReply reply =
        service.request("POST", "/api/v1/auth/login",
                        json::serialize(json::object{{"email", who}, {"password", secret}}));
    return std::pair{reply.status, std::chrono::steady_clock::now() - started};
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt(email, "wrong-password").first, 401);
  // Held back even with the right password: the wait must not tell a guess that is right.
  auto [status, waited] = attempt(email, password);
  EXPECT_EQ(status, 200);
  EXPECT_GE(waited, std::chrono::milliseconds(900));

  // Ann's count is cleared by her success; five failures of Bob's make ten from this address.
  service.addUser("bob@example.com", "bob-secret-1");
  service.addUser("cy@example.com", "cy-secret-12");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt("bob@example.com", "wrong-password").first, 401);
  auto [cyStatus, cyWaited] = attempt("cy@example.com", "cy-secret-12");
  EXPECT_EQ(cyStatus, 200);
  EXPECT_GE(cyWaited, std::chrono::milliseconds(900));
}

class ShortLivedTokens : public ServiceTest {
 protected:
  ShortLivedTokens() : ServiceTest({.accessTtlSeconds = 1}) {}
};

TEST_F(ShortLivedTokens, AnExpiredAccessTokenIsRefusedAndRenewalGivesAWorkingOne) {
  EXPECT_EQ(get("/api/v1/me").status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  HttpReply expired = get("/api/v1/me");
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(errorCodeOf(expired), "UNAUTHORIZED");
  HttpReply renewed =
      service.request("POST", "/api/v1/auth/refresh",
                      json::serialize(json::object{{"refreshToken", tokens.refreshToken}}));
  ASSERT_EQ(renewed.status, 200);
  EXPECT_EQ(bodyOf(renewed).at("expiresIn").as_int64(), 1);
  std::string access(bodyOf(renewed).at("accessToken").as_string());
  EXPECT_EQ(service.request("GET", "/api/v1/me", "", bearer(access)).status, 200);
}

class Routing : public ServiceTest {};

TEST_F(Routing, UnknownRouteWrongMethodAndOversizedBodyAnswerInTheErrorShape) {
  HttpReply unknown = get("/api/v1/nothing-here");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(errorCodeOf(unknown), "NOT_FOUND");

  HttpReply wrongMethod = service.request("DELETE", "/api/v1/me", "", bearer(tokens.accessToken));
  EXPECT_EQ(wrongMethod.status, 405);
  EXPECT_EQ(errorCodeOf(wrongMethod), "METHOD_NOT_ALLOWED");
  EXPECT_EQ(wrongMethod.headers["allow"], "GET");

  std::string big = R"({"deviceNow":"2024-03-04T09:00:00Z","events":[],"pad":")" +
                    std::string(1024 * 1024, 'x') + "\"}";
  HttpReply tooLarge =
      service.request("POST", "/api/v1/time/sync", big, bearer(tokens.accessToken));
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(errorCodeOf(tooLarge), "PAYLOAD_TOO_LARGE");
}

TEST_F(Routing, OnlyTheServicesOwnHostNamesAreAnswered) {
  const std::string port = ":" + std::to_string(service.port());
  for (const std::string& host : std::vector<std::string>{
           "127.0.0.1" + port, "localhost" + port, "LocalHost", "[::1]" + port, "127.0.0.2"}) {
    HttpReply reply =
        service.request("GET", "/api/v1/me", "",
                        {{"authorization", "Bearer " + tokens.accessToken}, {"host", host}});
    EXPECT_EQ(reply.status, 200) << host;
  }
  // A page whose name was rebound to 127.0.0.1 sends its own name.
  for (const std::string& host : std::vector<std::string>{
           "rebound.example" + port, "rebound.example", "127.0.0.1.rebound.example", "",
           "10.0.0.1" + port, "127.0.0.1:x"}) {
    HttpReply reply = service.request(
        "POST", "/api/v1/auth/login",
        json::serialize(json::object{{"email", email}, {"password", password}}), {{"host", host}});
    EXPECT_EQ(reply.status, 403) << host;
    EXPECT_EQ(errorCodeOf(reply), "HOST_NOT_ALLOWED") << host;
  }
}

TEST_F(Routing, RequestBodiesMustBeJsonAndNoAnswerMayBeFramed) {
  const std::string login = json::serialize(json::object{{"email", email}, {"password", password}});
  for (const char* type : {"text/plain", "application/x-www-form-urlencoded",
                           "multipart/form-data; boundary=x", "application/jsonp"}) {
    HttpReply refused =
        service.request("POST", "/api/v1/auth/login", login, {{"content-type", type}});
    EXPECT_EQ(refused.status, 415) << type;
    EXPECT_EQ(errorCodeOf(refused), "UNSUPPORTED_MEDIA_TYPE") << type;
  }
  HttpReply typed = service.request("POST", "/api/v1/auth/login", login,
                                    {{"content-type", "Application/JSON; charset=utf-8"}});
  EXPECT_EQ(typed.status, 200) << typed.body;
  for (HttpReply reply : {typed, get("/api/v1/me"), get("/api/v1/nothing-here"),
                          service.request("GET", "/api/v1/me")})
    EXPECT_EQ(reply.headers["content-security-policy"],
              "default-src 'none'; frame-ancestors 'none'")
        << reply.status;
}

TEST_F(Routing, AClientThatAsksBeforeSendingItsBodyIsToldToGoOn) {
  // Sent by hand: the body follows only once "100 Continue" has arrived.
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket socket(ioc);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), service.port()});
  const std::string body = R"({"refreshToken":"0123456789abcdef"})";
  const std::string head =
      "POST /api/v1/auth/refresh HTTP/1.1\r\nhost: 127.0.0.1\r\ncontent-type: application/json\r\n"
      "expect: 100-continue\r\nconnection: close\r\ncontent-length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(head));
  std::string received(64, '\0');
  received.resize(socket.read_some(boost::asio::buffer(received)));
  EXPECT_TRUE(received.starts_with("HTTP/1.1 100 Continue")) << received;
  boost::asio::write(socket, boost::asio::buffer(body));
  std::string rest;
  boost::system::error_code ec;
  char chunk[512];
  while (std::size_t n = socket.read_some(boost::asio::buffer(chunk), ec)) rest.append(chunk, n);
  EXPECT_NE((received + rest).find("HTTP/1.1 401"), std::string::npos) << received + rest;
}

TEST_F(Routing, SettingsChangeKeepsLimitsAndRefusesOtherMembers) {
  HttpReply changed = service.request(
      "PATCH", "/api/v1/me/settings",
      R"({"timezone":"Europe/Berlin","workdayStart":"08:30","workDays":[1,2,3],"dailyTargetMin":1440,"weeklyTargetMin":0})",
      bearer(tokens.accessToken));
  ASSERT_EQ(changed.status, 200) << changed.body;
  auto profile = bodyOf(changed);
  EXPECT_EQ(profile.at("timezone"), "Europe/Berlin");
  EXPECT_EQ(profile.at("settings"), json::parse(R"({"workdayStart":"08:30","workdayEnd":"17:00",
      "workDays":[1,2,3],"dailyTargetMin":1440,"weeklyTargetMin":0})"));
  EXPECT_EQ(bodyOf(get("/api/v1/me")).at("timezone"), "Europe/Berlin");

  for (const char* body :
       {R"({"name":"Someone"})", R"({"timezone":"Mars/Base"})", R"({"workdayEnd":"5pm"})",
        R"({"workDays":[0]})", R"({"workDays":[8]})", R"({"dailyTargetMin":1441})",
        R"({"weeklyTargetMin":10081})", R"({"weeklyTargetMin":-1})", R"({"dailyTargetMin":60.5})",
        R"({"timezone":5})", "[]"}) {
    HttpReply refused =
        service.request("PATCH", "/api/v1/me/settings", body, bearer(tokens.accessToken));
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_EQ(errorCodeOf(refused), "VALIDATION_ERROR") << body;
  }
  EXPECT_EQ(bodyOf(get("/api/v1/me")).at("settings").at("workDays"), json::parse("[1,2,3]"));
}

}  // namespace
}  // namespace zelk::service
