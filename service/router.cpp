/*
 * Answers the /api/v1 requests: it splits the target, checks the content type, finds the endpoint
 * and builds the HttpAnswer. Api::handle is the way in and turns exceptions into error answers, so
 * the code it calls can throw ApiFailure wherever it has to stop. Api::route matches path and
 * method, then runs the endpoint's branch, which parses the input, calls the store or a helper and
 * serialises the result. Store calls run directly on the calling thread, while password checks go
 * to the thread pool so that hashing does not hold up other requests.
 */
#include "service/router.h"

#include "service/api_error.h"
#include "service/corrections.h"
#include "service/day.h"
#include "service/sync.h"
#include "service/validation.h"
#include "service/wire.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>

#include <array>
#include <cctype>

namespace zelk::service {

namespace asio = boost::asio;
namespace json = boost::json;

HttpAnswer errorAnswer(int status, const std::string& code, const std::string& message) {
  return HttpAnswer{status, json::serialize(errorJson(code, message)), {}};
}

namespace {

HttpAnswer jsonAnswer(const json::value& value, int status = 200) {
  return HttpAnswer{status, json::serialize(value), {}};
}

json::object tokenPairJson(const TokenPair& pair) {
  return json::object{{"accessToken", pair.accessToken},
                      {"refreshToken", pair.refreshToken},
                      {"tokenType", "Bearer"},
                      {"expiresIn", pair.accessTtlSeconds}};
}

struct Route {
  std::string_view path;
  std::string_view methods;  // the allowed methods, for 405 answers
};

// Each path here needs a branch of its own in Api::route: one without it would pass the checks and
// fall through to the corrections code at the end.
constexpr std::array routes{
    Route{"/api/v1/auth/login", "POST"},
    Route{"/api/v1/auth/refresh", "POST"},
    Route{"/api/v1/auth/logout", "POST"},
    Route{"/api/v1/me", "GET"},
    Route{"/api/v1/me/settings", "PATCH"},
    Route{"/api/v1/time/today", "GET"},
    Route{"/api/v1/time/sessions", "GET"},
    Route{"/api/v1/time/heartbeat", "POST"},
    Route{"/api/v1/time/sync", "POST"},
    Route{"/api/v1/corrections", "POST"},
    Route{"/api/v1/admin/faults", "POST, DELETE"},
};

// A plain function, not a lambda: the parameters live in the coroutine frame.
asio::awaitable<bool> verifyOffThread(std::string hash, std::string password) {
  co_return verifyPassword(hash, password);
}

// One instant can fall on different dates for different users: 23:30 UTC is still the same day in
// "UTC" but already the next in "Europe/Berlin".
std::string today(const User& user, EpochMs now) {
  return localDate(now, user.timezone);
}

// "application/json", in any case, with or without parameters such as a charset.
bool isJson(std::string_view contentType) {
  // With no ';', find gives npos and the whole text is kept. "Application/JSON ; charset=utf-8" is
  // cut to "Application/JSON ", then loses its trailing space and its capitals before the
  // comparison.
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return lowerCase(std::string(type)) == "application/json";
}

}  // namespace

// The store, the pool and the fault plan are referred to, not owned, so they must outlive the Api
// and its running requests.
Api::Api(Store& store, asio::thread_pool& hashers, ApiOptions options)
    : store_(store),
      hashers_(hashers),
      options_(options),
      tokens_(store, options.accessTtlSeconds) {}

// The request is taken by value so that it lives in this coroutine's frame. path, query and the
// reference given to route all point into it, and it stays alive while route is suspended.
asio::awaitable<HttpAnswer> Api::handle(HttpExchange request) {
  std::string_view target = request.target;
  auto q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  try {
    // A page of another site can send a form or plain text here, but never JSON without asking.
    if (!request.body.empty() && !isJson(request.contentType))
      throw ApiFailure(415, "UNSUPPORTED_MEDIA_TYPE",
                       "Request bodies must be sent as application/json.");
    // An exception thrown in route surfaces at this co_await, so the await has to stay inside the
    // try for the handlers below to see it.
    co_return co_await route(request, path, query);
  } catch (const ApiFailure& failure) {
    co_return errorAnswer(failure.status(), failure.code(), failure.what());
  } catch (const std::exception&) {
    // The cause stays in the service; the answer says only that the fault is ours.
    co_return errorAnswer(500, "INTERNAL", "The service could not handle this request.");
  }
}

std::optional<User> Api::userOfBearer(const std::string& authorization) {
  constexpr std::string_view scheme = "bearer ";  // the scheme's name is not case-sensitive
  // Equality is refused too, since the scheme with nothing after it carries no token. The check
  // also keeps the loop's index within the header.
  if (authorization.size() <= scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(authorization[i])) != scheme[i])
      return std::nullopt;
  auto userId = tokens_.userOf(authorization.substr(scheme.size()), systemNowMs());
  if (!userId) return std::nullopt;
  // The user is read from the store on each call, so a changed role or time zone applies to the
  // very next request.
  return store_.findUser(*userId);
}

User Api::requireUser(const HttpExchange& request) {
  if (request.authorization.empty())
    throw ApiFailure(401, "UNAUTHORIZED", "Sign in first: this request needs an access token.");
  auto user = userOfBearer(request.authorization);
  if (!user) throw ApiFailure(401, "UNAUTHORIZED", "The access token is unknown or has expired.");
  return *user;
}

asio::awaitable<std::optional<User>> Api::checkCredentials(std::string email, std::string password,
                                                           std::string peer) {
  // Lower case makes different spellings of an address share one failure count, just as the store
  // finds the same user for them.
  const std::string account = lowerCase(email);
  // With the default limits, an account's first five failures cost nothing. The sixth attempt
  // finds 5 before it and waits 1 s, the seventh 2 s, then 4 s and 8 s; the tenth would wait 16 s
  // and is held to 10 s. The address has its own count, and the longer wait applies. The timer
  // suspends only this coroutine, not the thread.
  if (auto wait = throttle_.attempt(account, peer, systemNowMs()); wait.count() > 0) {
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    co_await timer.async_wait(asio::use_awaitable);
  }
  auto found = store_.findUserByEmail(email);
  // An unknown e-mail goes through a password check as well, rather than being answered at once,
  // which would show that no such account exists.
  std::string hash = found ? found->second : decoyHash();
  bool ok = co_await asio::co_spawn(hashers_, verifyOffThread(std::move(hash), std::move(password)),
                                    asio::use_awaitable);
  if (!ok || !found) co_return std::nullopt;
  // Reached only with the right password: attempt has already counted this try as a failure, and
  // this takes it back.
  throttle_.succeeded(account, peer);
  co_return found->first;
}

// The order of the branches matters. Those above requireUser run without an access token, those
// below it have a signed-in user to work with. A new endpoint that needs a user belongs below that
// call.
asio::awaitable<HttpAnswer> Api::route(const HttpExchange& req, std::string_view path,
                                       std::string_view query) {
  const Route* route = nullptr;
  for (const auto& r : routes)
    if (r.path == path) route = &r;
  if (route == nullptr)
    throw ApiFailure(404, "NOT_FOUND", "No such endpoint: " + std::string(path));
  bool allowed = false;
  std::string_view methods = route->methods;
  for (std::size_t start = 0; start < methods.size();) {
    auto comma = methods.find(", ", start);
    // Compares whole names: "POST, DELETE" gives "POST", then "DELETE". For the last name comma is
    // npos, and the oversized length makes substr take the rest.
    if (methods.substr(start, comma - start) == req.method) allowed = true;
    start = comma == std::string_view::npos ? methods.size() : comma + 2;
  }
  if (!allowed) {
    HttpAnswer answer =
        errorAnswer(405, "METHOD_NOT_ALLOWED",
                    req.method + " is not allowed here; use " + std::string(methods) + ".");
    answer.headers.emplace_back("allow", std::string(methods));
    co_return answer;
  }
  // Read once, so that the events of a sync and the snapshot sent back with it are dated by the
  // same clock reading.
  const EpochMs now = systemNowMs();

  if (path == "/api/v1/auth/login") {
    LoginRequest login = parseLoginRequest(req.body);
    auto user = co_await checkCredentials(login.email, login.password, req.peer);
    if (!user) throw ApiFailure(401, "INVALID_CREDENTIALS", "Email or password is incorrect.");
    // Each successful sign-in also clears the expired tokens of all users.
    store_.deleteExpiredTokens(now);
    co_return jsonAnswer(tokenPairJson(tokens_.issue(user->id, now)));
  }
  if (path == "/api/v1/auth/refresh") {
    RefreshRequest refresh = parseRefreshRequest(req.body);
    auto pair = tokens_.renew(refresh.refreshToken, now);
    if (!pair)
      throw ApiFailure(401, "INVALID_REFRESH_TOKEN",
                       "The refresh token is unknown, used or expired.");
    co_return jsonAnswer(tokenPairJson(*pair));
  }
  if (path == "/api/v1/admin/faults") {
    if (options_.faults == nullptr)
      throw ApiFailure(403, "FAULTS_DISABLED",
                       "Fault injection is off; start the service with --faults.");
    if (req.method == "DELETE") {
      options_.faults->clear();
      co_return HttpAnswer{204, "", {}};
    }
    options_.faults->add(parseFaultScript(req.body));
    co_return HttpAnswer{204, "", {}};
  }

  User user = requireUser(req);

  if (path == "/api/v1/auth/logout") {
    // The access token says who is asking; the body says which refresh token to revoke.
    RefreshRequest logout = parseRefreshRequest(req.body);
    tokens_.revoke(user.id, logout.refreshToken);
    co_return HttpAnswer{204, "", {}};
  }
  if (path == "/api/v1/me") co_return jsonAnswer(profileJson(user));
  if (path == "/api/v1/me/settings") {
    SettingsPatch patch = parseSettingsPatch(req.body);
    // user holds the stored values, and only the fields present in the patch replace them, so
    // updateUser writes the others back unchanged.
    if (patch.timezone) user.timezone = *patch.timezone;
    if (patch.workdayStart) user.settings.workdayStart = *patch.workdayStart;
    if (patch.workdayEnd) user.settings.workdayEnd = *patch.workdayEnd;
    if (patch.workDays) user.settings.workDays = *patch.workDays;
    if (patch.weeklyTargetMin) user.settings.weeklyTargetMin = *patch.weeklyTargetMin;
    if (patch.dailyTargetMin) user.settings.dailyTargetMin = *patch.dailyTargetMin;
    store_.updateUser(user);
    co_return jsonAnswer(profileJson(user));
  }
  if (path == "/api/v1/time/today")
    co_return jsonAnswer(snapshotJson(dayState(store_, user.id, today(user, now)), now));
  if (path == "/api/v1/time/sessions") {
    SessionsQuery q = parseSessionsQuery(query);
    json::array sessions;
    for (const auto& s : store_.sessionsBetween(user.id, q.from, q.to, q.limit))
      sessions.push_back(sessionJson(s));
    co_return jsonAnswer(json::object{{"sessions", std::move(sessions)}});
  }
  if (path == "/api/v1/time/heartbeat") {
    HeartbeatRequest beat = parseHeartbeatRequest(req.body);
    json::object answer = snapshotJson(dayState(store_, user.id, today(user, now)), now);
    // Positive when the device's clock is behind: 10000 here and 9000 on the device give 1000.
    // Without a device time the field is sent as null rather than left out.
    if (beat.deviceNow)
      answer["skewMs"] = now - *beat.deviceNow;
    else
      answer["skewMs"] = nullptr;
    co_return jsonAnswer(answer);
  }
  if (path == "/api/v1/time/sync") {
    SyncRequest sync = parseSyncRequest(req.body);
    json::array results;
    for (const auto& v : applySync(store_, user, sync, now)) {
      json::object r{{"clientEventId", v.clientEventId}, {"result", v.verdict.result}};
      if (v.verdict.code) r["code"] = *v.verdict.code;
      results.push_back(std::move(r));
    }
    // Built after applySync has run, so the snapshot includes what these events changed.
    json::object answer{
        {"results", std::move(results)},
        {"snapshot", snapshotJson(dayState(store_, user.id, today(user, now)), now)}};
    co_return jsonAnswer(answer);
  }
  // "/api/v1/corrections"
  if (req.idempotencyKey && (req.idempotencyKey->empty() || req.idempotencyKey->size() > 200))
    throw invalidRequest("idempotency-key must have 1 to 200 characters.");
  CorrectionInput input = parseCorrectionInput(req.body);
  // createCorrection returns the finished JSON text. jsonAnswer would serialise it again, as a
  // quoted string.
  co_return HttpAnswer{201, createCorrection(store_, user, req.idempotencyKey, input, now), {}};
}

}  // namespace zelk::service
