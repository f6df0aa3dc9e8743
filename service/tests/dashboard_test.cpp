/*
 * Drives the HTML dashboard as a browser would, carrying cookies by hand between requests.
 * openForm() fetches the sign-in page and keeps its form token, signIn() posts that token together
 * with its cookie, and a successful answer sets a second cookie holding the sign-in itself. Later
 * requests send both cookies, and a form post repeats the token as a field. The API is used
 * alongside to create the data the page shows and to check whether a sign-in is still valid.
 */
#include "service_test_support.h"

namespace zelk::service {
namespace {

class Dashboard : public ServiceTest {
 protected:
  // Port 0 lets the system pick a free one. These options replace the base fixture's default
  // argument, including its faults setting. The base has already created and signed in Ann, an
  // employee, so the manager is added beside her.
  Dashboard() : ServiceTest({.extraArgs = {"--dashboard", "127.0.0.1:0"}}) {
    service.addUser("boss@example.com", "boss-secret-1", {.name = "Boss", .role = "manager"});
  }
  // Opens the sign-in page, as a browser does, for the form's token and its cookie.
  void openForm() {
    // A failed ASSERT_ returns from openForm() only; the caller carries on with whatever csrf
    // holds.
    HttpReply form = service.dashboardRequest("GET", "/");
    ASSERT_EQ(form.status, 200);
    const std::string cookie = form.headers["set-cookie"];
    ASSERT_TRUE(cookie.starts_with("zelk_csrf=")) << cookie;
    EXPECT_NE(cookie.find("HttpOnly; SameSite=Strict"), std::string::npos);
    // Cuts off the attributes: "zelk_csrf=abc; HttpOnly" becomes "zelk_csrf=abc", and the next
    // line keeps "abc".
    csrfCookie = cookie.substr(0, cookie.find(';'));
    csrf = csrfCookie.substr(std::string("zelk_csrf=").size());
    EXPECT_NE(form.body.find("name=\"csrf\" value=\"" + csrf + "\""), std::string::npos);
  }
  // Cookies travel in one header, so a caller with two of them joins them with "; ".
  HttpReply postForm(const std::string& path, const std::string& fields,
                     const std::string& cookies) {
    return service.dashboardRequest(
        "POST", path, fields,
        {{"content-type", "application/x-www-form-urlencoded"}, {"cookie", cookies}});
  }
  // The fields are pasted into the body unencoded, so who must already be percent-encoded, as in
  // boss%40example.com. The token is fetched once and reused by later calls in the same test.
  HttpReply signIn(const std::string& who, const std::string& secret) {
    if (csrf.empty()) openForm();
    return postForm("/login", "email=" + who + "&password=" + secret + "&csrf=" + csrf, csrfCookie);
  }
  std::string csrf, csrfCookie;
};

TEST_F(Dashboard, AManagerSeesTodaysSessionsAndPendingCorrections) {
  post("/api/v1/time/sync", syncBody({syncEvent("start", secondsFromNow(-60))}));
  json::object correction{{"workDate", "2024-03-04"},
                          {"proposed", json::object{{"startedAt", "2024-03-04T08:05:00Z"},
                                                    {"endedAt", nullptr},
                                                    {"breaks", json::array{}}}},
                          {"reason", "Started <b>offline</b>"}};
  ASSERT_EQ(post("/api/v1/corrections", correction).status, 201);

  HttpReply form = service.dashboardRequest("GET", "/");
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("<form method=\"post\" action=\"/login\">"), std::string::npos);
  EXPECT_NE(form.headers["content-security-policy"].find("frame-ancestors 'none'"),
            std::string::npos);

  HttpReply signedIn = signIn("boss%40example.com", "boss-secret-1");
  ASSERT_EQ(signedIn.status, 303) << signedIn.body;
  const std::string cookie = signedIn.headers["set-cookie"];
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

  // Only the name=value part goes back, as a browser would send it, without the attributes that
  // came with set-cookie.
  HttpReply page = service.dashboardRequest(
      "GET", "/", "", {{"cookie", cookie.substr(0, cookie.find(';')) + "; " + csrfCookie}});
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("Ann Example <span class=\"muted\">UTC</span></td><td>working</td>"),
            std::string::npos)
      << page.body;
  // The three escaped bytes are an en dash in UTF-8. A proposal without an end is shown as open.
  EXPECT_NE(page.body.find("08:05 \xE2\x80\x93 open, 0 breaks"), std::string::npos);
  // The reason was typed with markup in it; it has to appear escaped, and the next check makes
  // sure the raw tag is nowhere on the page.
  EXPECT_NE(page.body.find("Started &lt;b&gt;offline&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(page.body.find("<b>offline</b>"), std::string::npos);
}

TEST_F(Dashboard, OnlyManagersWithTheRightPasswordGetIn) {
  // The password is right but the role is not, hence 403; the wrong password below gives 401.
  HttpReply employee = signIn("ann%40example.com", password);
  EXPECT_EQ(employee.status, 403);
  EXPECT_FALSE(employee.headers.contains("set-cookie"));
  HttpReply wrong = signIn("boss%40example.com", "guess-again");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_FALSE(wrong.headers.contains("set-cookie"));
  // An employee's API token does not open the page either.
  HttpReply page = service.dashboardRequest("GET", "/", "",
                                            {{"cookie", "zelk_dashboard=" + tokens.accessToken}});
  // This heading stands for the signed-in page, so its absence means the sign-in form was shown or
  // access was refused.
  EXPECT_EQ(page.body.find("Corrections waiting"), std::string::npos);
}

TEST_F(Dashboard, FormsWithoutTheirTokenAreRefused) {
  openForm();
  for (const std::string& cookies :
       {std::string(), csrfCookie, "zelk_csrf=" + std::string(43, 'y')}) {
    for (const std::string& token : {std::string(), "&csrf=" + std::string(43, 'x')}) {
      // Six combinations run here: no cookie, the real one or a foreign one, each with no token or
      // a wrong one. The password is correct throughout, so only the token check can refuse them.
      HttpReply forged =
          postForm("/login", "email=boss%40example.com&password=boss-secret-1" + token, cookies);
      EXPECT_EQ(forged.status, 403) << cookies << token;
      // A refusal may still set some other cookie; what it must not hand out is a sign-in.
      EXPECT_FALSE(forged.headers.contains("set-cookie") &&
                   forged.headers["set-cookie"].starts_with("zelk_dashboard="));
    }
  }
}

TEST_F(Dashboard, SignOutEndsTheSignInAtTheService) {
  HttpReply signedIn = signIn("boss%40example.com", "boss-secret-1");
  ASSERT_EQ(signedIn.status, 303);
  const std::string session =
      signedIn.headers["set-cookie"].substr(0, signedIn.headers["set-cookie"].find(';'));
  // The cookie's value is itself an API token, which lets the test ask the service directly
  // whether the sign-in is alive.
  const std::string token = session.substr(std::string("zelk_dashboard=").size());
  ASSERT_EQ(service.request("GET", "/api/v1/me", "", bearer(token)).status, 200);
  // Without the form's token the sign-out is refused and the sign-in lives on.
  EXPECT_EQ(postForm("/logout", "", session + "; " + csrfCookie).status, 403);
  ASSERT_EQ(service.request("GET", "/api/v1/me", "", bearer(token)).status, 200);

  HttpReply out = postForm("/logout", "csrf=" + csrf, session + "; " + csrfCookie);
  EXPECT_EQ(out.status, 303);
  // Clearing the browser's cookie would not be enough: the token itself must stop working, also
  // for someone who kept a copy.
  EXPECT_EQ(service.request("GET", "/api/v1/me", "", bearer(token)).status, 401);
  HttpReply page =
      service.dashboardRequest("GET", "/", "", {{"cookie", session + "; " + csrfCookie}});
  EXPECT_EQ(page.body.find("Corrections waiting"), std::string::npos);
}

}  // namespace
}  // namespace zelk::service
