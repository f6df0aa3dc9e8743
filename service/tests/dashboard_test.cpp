#include "service_test_support.h"

namespace zelk::service {
namespace {

class Dashboard : public ServiceTest {
protected:
  Dashboard() : ServiceTest({.extraArgs = {"--dashboard", "127.0.0.1:0"}}) {
    service.addUser("boss@example.com", "boss-secret-1", {.name = "Boss", .role = "manager"});
  }
  HttpReply signIn(const std::string& who, const std::string& secret) {
    return service.dashboardRequest("POST", "/login", "email=" + who + "&password=" + secret,
                                    {{"content-type", "application/x-www-form-urlencoded"}});
  }
};

TEST_F(Dashboard, AManagerSeesTodaysSessionsAndPendingCorrections) {
  post("/api/v1/time/sync", syncBody({syncEvent("start", secondsFromNow(-60))}));
  json::object correction{{"workDate", "2024-03-04"},
                          {"proposed", json::object{{"startedAt", "2024-03-04T08:05:00Z"}, {"endedAt", nullptr},
                                                    {"breaks", json::array{}}}},
                          {"reason", "Started <b>offline</b>"}};
  ASSERT_EQ(post("/api/v1/corrections", correction).status, 201);

  HttpReply form = service.dashboardRequest("GET", "/");
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("<form method=\"post\" action=\"/login\">"), std::string::npos);

  HttpReply signedIn = signIn("boss%40example.com", "boss-secret-1");
  ASSERT_EQ(signedIn.status, 303) << signedIn.body;
  const std::string cookie = signedIn.headers["set-cookie"];
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

  HttpReply page = service.dashboardRequest("GET", "/", "", {{"cookie", cookie.substr(0, cookie.find(';'))}});
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("Ann Example <span class=\"muted\">UTC</span></td><td>working</td>"), std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find("08:05 \xE2\x80\x93 open, 0 breaks"), std::string::npos);
  EXPECT_NE(page.body.find("Started &lt;b&gt;offline&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(page.body.find("<b>offline</b>"), std::string::npos);
}

TEST_F(Dashboard, OnlyManagersWithTheRightPasswordGetIn) {
  HttpReply employee = signIn("ann%40example.com", password);
  EXPECT_EQ(employee.status, 403);
  EXPECT_FALSE(employee.headers.contains("set-cookie"));
  HttpReply wrong = signIn("boss%40example.com", "guess-again");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_FALSE(wrong.headers.contains("set-cookie"));
  // An employee's API token does not open the page either.
  HttpReply page = service.dashboardRequest("GET", "/", "", {{"cookie", "zelk_dashboard=" + tokens.accessToken}});
  EXPECT_EQ(page.body.find("Corrections waiting"), std::string::npos);
}

}  // namespace
}  // namespace zelk::service
