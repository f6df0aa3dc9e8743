/*
 * Serves the managers' pages as HTML built from strings. handleDashboard settles the form token,
 * hands the request to answerDashboard for routing, turns an exception into a 500 page and sets
 * the cookie if the token is new. A page view takes the access token from its cookie and checks
 * the account and role each time. Both POST routes compare form tokens before they act. Body text
 * is inserted unescaped by page, so the builders escape stored text themselves.
 */
#include "service/dashboard.h"

#include "service/auth.h"
#include "service/day.h"
#include "service/validation.h"

#include <sodium.h>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>

namespace zelk::service {

namespace asio = boost::asio;

namespace {

constexpr std::string_view cookieName = "zelk_dashboard";
// The forms' token: the same random text in a cookie and in a hidden field of each form. A page
// of another site can make the browser post a form here, but cannot read the cookie to fill in
// the field.
constexpr std::string_view csrfCookie = "zelk_csrf";

// Quotes are covered because the result also lands in attribute values. Apply it once: a second
// pass would escape the ampersands the first one wrote.
std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

HttpAnswer page(const std::string& title, const std::string& body, int status = 200) {
  std::string html =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escape(title) +
      " \xE2\x80\x94 "
      "Zelk</title><style>body{font-family:system-ui,sans-serif;margin:2rem;color:#1f2430}"
      "table{border-collapse:collapse;margin:1rem 0}td,th{border-bottom:1px solid "
      "#ddd;padding:.4rem .8rem;"
      "text-align:left}th{background:#f4f5f7}.muted{color:#6b7280}form.inline{display:inline}"
      "label{display:block;margin:.5rem 0}</style></head><body>" +
      body + "</body></html>";
  // The policy blocks everything but the inline style block and forms posting back here, so a
  // script, image or external stylesheet added to a page would not load without a change to it.
  return HttpAnswer{status,
                    std::move(html),
                    {{"content-type", "text/html; charset=utf-8"},
                     {"content-security-policy",
                      "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                      "frame-ancestors 'none'"},
                     {"x-content-type-options", "nosniff"}}};
}

// Escaped because the value can come from the request's cookie, of which handleDashboard checks
// the length alone.
std::string csrfField(const std::string& csrf) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + escape(csrf) + "\">";
}

HttpAnswer signInPage(const std::string& csrf, const std::string& message, int status = 200) {
  std::string body = "<h1>Zelk dashboard</h1>";
  if (!message.empty()) body += "<p role=\"alert\">" + escape(message) + "</p>";
  body +=
      "<form method=\"post\" action=\"/login\">" + csrfField(csrf) +
      "<label>Email <input name=\"email\" type=\"email\" required "
      "autocomplete=\"username\"></label><label>Password <input name=\"password\" "
      "type=\"password\" required "
      "autocomplete=\"current-password\"></label><button type=\"submit\">Sign in</button></form>";
  return page("Sign in", body, status);
}

// 303 makes the browser follow with a GET, so reloading the page after a form does not post it
// again.
HttpAnswer redirectHome(std::optional<std::string> cookie) {
  HttpAnswer answer{303, "", {{"location", "/"}}};
  if (cookie) answer.headers.emplace_back("set-cookie", *cookie);
  return answer;
}

std::string cookieValue(const std::string& header, std::string_view name) {
  std::string_view rest = header;
  while (!rest.empty()) {
    auto semi = rest.find(';');
    std::string_view part = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // The '=' must follow the name directly, so zelk_csrf does not match a cookie called
    // zelk_csrf2. The size test keeps the index in range.
    if (part.starts_with(name) && part.size() > name.size() && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
  }
  return {};
}

// A missing cookie and a missing field are both empty and must not count as a match. Sizes are
// compared first because sodium_memcmp reads the same number of bytes from both.
bool sameToken(const std::string& a, const std::string& b) {
  return !a.empty() && a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// "08:05 – 16:30, 1 break" from the stored proposal.
std::string describeProposal(const std::string& proposed, const std::string& zone) {
  // With an error code the parser does not throw on bad JSON, so a proposal it cannot read is
  // shown as its raw text instead of failing the whole page.
  boost::system::error_code ec;
  auto value = boost::json::parse(proposed, ec);
  if (ec || !value.is_object()) return proposed;
  // A missing, null or unreadable instant is shown as open.
  auto at = [&](const boost::json::value& v) {
    auto ms = v.is_string() ? parseDateTime(v.as_string()) : std::nullopt;
    return ms ? localClock(*ms, zone) : std::string("open");
  };
  const auto& o = value.as_object();
  std::size_t breaks =
      o.contains("breaks") && o.at("breaks").is_array() ? o.at("breaks").as_array().size() : 0;
  return at(o.contains("startedAt") ? o.at("startedAt") : nullptr) + " \xE2\x80\x93 " +
         at(o.contains("endedAt") ? o.at("endedAt") : nullptr) + ", " + std::to_string(breaks) +
         (breaks == 1 ? " break" : " breaks");
}

std::string overview(Store& store, const User& manager, const std::string& csrf, EpochMs now) {
  std::string body = "<h1>Zelk dashboard</h1><p class=\"muted\">Signed in as " +
                     escape(manager.email) +
                     ". <form class=\"inline\" method=\"post\" action=\"/logout\">" +
                     csrfField(csrf) + "<button>Sign out</button></form></p>";
  body +=
      "<h2>Today</h2><table><thead><tr><th>Person</th><th>Status</th><th>Started</th><th>Ended</th>"
      "<th>Breaks</th></tr></thead><tbody>";
  for (const auto& user : store.allUsers()) {
    // Each person's own time zone decides the date, so one moment can be Monday for one row and
    // Tuesday for the next.
    const std::string today = localDate(now, user.timezone);
    DayState day = dayState(store, user.id, today);
    // Today's sessions, and an open one from an earlier day that still runs.
    auto sessions = store.sessionsBetween(user.id, today, today, 50);
    // A finished session found by dayState has today's date and belongs to the list already, so
    // the test prevents a double row. An open one from yesterday does not, and goes first.
    if (day.session && day.session->workDate != today)
      sessions.insert(sessions.begin(), *day.session);
    const std::string who = "<td>" + escape(user.name.empty() ? user.email : user.name) +
                            " <span class=\"muted\">" + escape(user.timezone) + "</span></td><td>" +
                            std::string(toText(day.status)) + "</td>";
    auto clock = [&](EpochMs ms) { return localClock(ms, user.timezone); };
    if (sessions.empty()) body += "<tr>" + who + "<td></td><td></td><td></td></tr>";
    for (const auto& s : sessions)
      body += "<tr>" + who + "<td>" + clock(s.startedAt) + "</td><td>" +
              (s.endedAt ? clock(*s.endedAt) : "open") + "</td><td>" +
              std::to_string(s.breaks.size()) + "</td></tr>";
  }
  body += "</tbody></table><h2>Corrections waiting for review</h2>";
  auto pending = store.pendingCorrections();
  if (pending.empty()) {
    body += "<p class=\"muted\">None.</p>";
  } else {
    body +=
        "<table><thead><tr><th>Person</th><th>Work date</th><th>Proposed</th><th>Reason</th>"
        "<th>Asked</th></tr></thead><tbody>";
    for (const auto& c : pending)
      body += "<tr><td>" + escape(c.userName.empty() ? c.userEmail : c.userName) + "</td><td>" +
              escape(c.workDate) + "</td><td>" +
              escape(describeProposal(c.proposed, c.userTimezone)) + "</td><td>" +
              escape(c.reason) + "</td><td>" + escape(localDate(c.createdAt, c.userTimezone)) +
              " " + escape(localClock(c.createdAt, c.userTimezone)) + "</td></tr>";
    body += "</tbody></table>";
  }
  return body;
}

bool canReview(const User& user) {
  return user.role == "manager" || user.role == "admin";
}

asio::awaitable<HttpAnswer> answerDashboard(Api& api, Store& store, const HttpExchange& request,
                                            const std::string& csrf) {
  std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
  if (path == "/" && request.method == "GET") {
    std::string token = cookieValue(request.cookie, cookieName);
    auto user = token.empty() ? std::nullopt : api.userOfBearer("Bearer " + token);
    if (!user || !canReview(*user)) co_return signInPage(csrf, "");
    co_return page("Today", overview(store, *user, csrf, systemNowMs()));
  }
  if ((path == "/login" || path == "/logout") && request.method == "POST") {
    std::string email, password, sentCsrf;
    for (const auto& [key, value] : parseFormPairs(request.body)) {
      if (key == "email") email = value;
      if (key == "password") password = value;
      if (key == "csrf") sentCsrf = value;
    }
    // The field is compared with the cookie the request brought, not with csrf, which may have
    // been made for this very answer. The 403 page carries the current token, so a second try can
    // pass.
    if (!sameToken(sentCsrf, cookieValue(request.cookie, csrfCookie)))
      co_return signInPage(csrf, "This form has expired. Please try again.", 403);
    if (path == "/logout") {
      // The sign-in ends at the service too, not only in this browser.
      if (std::string token = cookieValue(request.cookie, cookieName); !token.empty())
        api.tokens().revokeAccess(token);
      co_return redirectHome(std::string(cookieName) +
                             "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    }
    auto user = co_await api.checkCredentials(email, password, request.peer);
    if (!user) co_return signInPage(csrf, "Email or password is incorrect.", 401);
    // The role is tested before issue, so a correct password without the role leaves no token
    // behind.
    if (!canReview(*user))
      co_return signInPage(csrf, "Only managers and admins can open the dashboard.", 403);
    // Only the access token goes to the browser, and the cookie lasts as long as the token. There
    // is no renewal here: once it runs out, the manager signs in again.
    TokenPair pair = api.tokens().issue(user->id, systemNowMs());
    co_return redirectHome(
        std::string(cookieName) + "=" + pair.accessToken +
        "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(pair.accessTtlSeconds));
  }
  co_return page("Not found", "<h1>Not found</h1><p><a href=\"/\">Back to the dashboard</a></p>",
                 404);
}

}  // namespace

// The request is taken by value so that it lives in the coroutine frame; answerDashboard holds
// references to it and to csrf across its co_await.
asio::awaitable<HttpAnswer> handleDashboard(Api& api, Store& store, HttpExchange request) {
  std::string csrf = cookieValue(request.cookie, csrfCookie);
  // A cookie of the usual length, 43 characters, is kept, which leaves forms already open in other
  // tabs valid. A missing one or one of another length is replaced.
  const bool fresh = csrf.size() != newRandomToken().size();
  if (fresh) csrf = newRandomToken();
  HttpAnswer answer;
  try {
    answer = co_await answerDashboard(api, store, request, csrf);
  } catch (const std::exception&) {
    answer =
        page("Error", "<h1>Something went wrong</h1><p>The dashboard could not show this page.</p>",
             500);
  }
  // Added after the catch, so the error page carries it too; without the cookie, a form just sent
  // could not be posted back.
  if (fresh)
    answer.headers.emplace_back(
        "set-cookie", std::string(csrfCookie) + "=" + csrf + "; Path=/; HttpOnly; SameSite=Strict");
  co_return answer;
}

}  // namespace zelk::service
