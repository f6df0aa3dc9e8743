/*
 * Turns operations on the tracking service into HTTP requests and their JSON answers into records.
 * An operation describes its request as a Call; authorised() sends it with the stored access token
 * and, after a 401, sends the same Call again if the token could be renewed. readAnswer() then
 * gives the JSON or throws. Login goes around authorised(), straight to send(). The token store is
 * the state the calls share: login and renewal write it, while logout and a refused renewal clear
 * it.
 */
#include "client/api_client.h"

#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "client/base_url.h"
#include "client/errors.h"
#include "client/json_text.h"
#include "client/system_transport.h"
#include "client/wire.h"
#include "engine/note.h"
#include "engine/shared_operation.h"

namespace zelk::client {
namespace asio = boost::asio;
namespace json = boost::json;

namespace {

// One request as an operation describes it; an authorised call sends it twice at most.
// (Operations build a named Call and move it in: g++ 12 mishandles braced temporaries passed
// straight into a coroutine's parameters.)
struct Call {
  std::string method;
  std::string target;  // path and query
  // When absent, the request goes out with an empty body, as the GET operations do.
  std::optional<json::value> body;
  // Names must be in lower case: send() compares them exactly when it looks for a default header
  // to replace.
  HttpHeaders extraHeaders;
};

bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}

// Encodes a query value byte by byte, so a character of several UTF-8 bytes becomes several
// escapes. The unsigned char keeps bytes above 127 valid for isalnum and as indexes into the hex
// table.
std::string formEncode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High four bits first, then the low four: "/" is 0x2F, so 2 and 15 give "%2F".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Looks for a string at error.name in the answer and gives null if any step is missing or of
// another type. The pointer leads into body, so it is good only while body lives and is unchanged.
const json::value* errorMember(const json::value& body, std::string_view name) {
  const auto* object = body.if_object();
  if (!object) return nullptr;
  auto error = object->find("error");
  if (error == object->end() || !error->value().is_object()) return nullptr;
  auto found = error->value().get_object().find(name);
  if (found == error->value().get_object().end() || !found->value().is_string()) return nullptr;
  return &found->value();
}

// Empty text is null; anything else must be JSON. A status outside 200-299 becomes ApiError.
json::value readAnswer(const HttpResponse& response) {
  json::value body;
  if (!response.body.empty()) {
    boost::system::error_code ec;
    body = json::parse(response.body, ec);
    // The text is parsed before the status is looked at, so a 502 carrying an HTML page ends as
    // ParseError, not ApiError.
    if (ec) throw ParseError("The service's answer is not valid JSON.");
  }
  if (isSuccess(response.status)) return body;
  const json::value* code = errorMember(body, "code");
  const json::value* message = errorMember(body, "message");
  // Each part has its own fallback: a 503 with an empty body gives the code "HTTP_503", the
  // response's reason as the message and no body.
  throw ApiError(response.status,
                 code ? std::string(code->get_string()) : "HTTP_" + std::to_string(response.status),
                 message ? std::string(message->get_string()) : response.reason,
                 response.body.empty() ? nullptr : std::make_shared<const json::value>(body));
}

}  // namespace

struct ApiClient::Impl {
  std::string baseUrl;
  std::shared_ptr<TokenStore> tokens;
  std::function<void()> onAuthLost;
  std::shared_ptr<Transport> transport;
  int timeoutMs;
  engine::UuidMaker uuid;
  engine::SharedOperation<bool> renewal;  // the one token renewal in flight

  // Takes the call by const reference so that authorised() can send it a second time. A null
  // accessToken leaves the authorization header out, as login and renewal need.
  asio::awaitable<HttpResponse> send(const Call& call, const std::string* accessToken) {
    HttpRequest request;
    request.method = call.method;
    request.url = baseUrl + call.target;
    request.headers.emplace_back("content-type", "application/json");
    if (accessToken) request.headers.emplace_back("authorization", "Bearer " + *accessToken);
    for (const auto& extra : call.extraHeaders) {
      // An extra header takes the place of a default with the same name, so the request never
      // carries both.
      auto same = std::find_if(request.headers.begin(), request.headers.end(),
                               [&](const auto& header) { return header.first == extra.first; });
      if (same != request.headers.end())
        same->second = extra.second;
      else
        request.headers.push_back(extra);
    }
    if (call.body) request.body = json::serialize(*call.body);
    request.timeoutMs = timeoutMs;
    try {
      co_return co_await transport->send(std::move(request));
    } catch (const TransportError& failure) {
      throw NetworkError(failure.what());
    }
  }

  // The one renewal; true when a new record was stored.
  asio::awaitable<bool> renew() {
    auto record = co_await tokens->get();
    // The record may be gone by now, for instance when a logout cleared it while the 401 was on
    // its way.
    if (!record) co_return false;
    Call call{
        "POST", "/api/v1/auth/refresh", json::object{{"refreshToken", record->refreshToken()}}, {}};
    HttpResponse response = co_await send(call, nullptr);  // NetworkError reaches every waiter
    if (isSuccess(response.status)) {
      // An answer that is not JSON throws before set() is reached, so the old record stays in
      // place.
      co_await tokens->set(TokenPair::fromJson(readAnswer(response)));
      co_return true;
    }
    // A 400 or 401 means the refresh token itself was refused, so the record is dropped. After
    // other failures, such as a 500, it is kept and a later call can try to renew again.
    if (response.status == 400 || response.status == 401) co_await tokens->clear();
    co_return false;
  }

  // The call is held by value so that it lives in the coroutine's frame until the repeat has been
  // sent.
  asio::awaitable<json::value> authorised(Call call) {
    auto record = co_await tokens->get();
    HttpResponse response = co_await send(call, record ? &record->accessToken() : nullptr);
    // Without a record there is nothing to renew: the 401 goes straight to readAnswer() as
    // ApiError and onAuthLost is not called.
    if (response.status == 401 && record) {
      // If the renewal throws, as with a NetworkError, the exception leaves from here and
      // onAuthLost is not called.
      bool renewed = co_await renewal.run([this] { return renew(); });
      if (renewed) {
        // renew() reports only success, so the new token has to be read back from the store.
        auto fresh = co_await tokens->get();
        response = co_await send(call, fresh ? &fresh->accessToken() : nullptr);
      } else if (onAuthLost) {
        // The caller still gets its error: response holds the first 401, which readAnswer() throws
        // below.
        onAuthLost();
      }
    }
    co_return readAnswer(response);
  }
};

ApiClient::ApiClient(ClientOptions options) : impl_(std::make_unique<Impl>()) {
  if (!options.tokens) throw std::invalid_argument("The client needs a token store.");
  impl_->baseUrl = checkedBaseUrl(options.baseUrl);
  impl_->tokens = std::move(options.tokens);
  impl_->onAuthLost = std::move(options.onAuthLost);
  impl_->transport = options.fetch ? std::move(options.fetch) : std::make_shared<SystemTransport>();
  // Zero and negative values select the default, so they cannot be used to switch the time-out
  // off.
  impl_->timeoutMs = options.timeoutMs > 0 ? options.timeoutMs : defaultTimeoutMs;
  impl_->uuid = options.uuid ? std::move(options.uuid) : engine::randomUuidMaker();
}

ApiClient::~ApiClient() = default;

const std::string& ApiClient::baseUrl() const {
  return impl_->baseUrl;
}

asio::awaitable<void> ApiClient::login(std::string email, std::string password) {
  // Outside the authorised-call logic: a 401 here refuses the credentials.
  Call call{"POST",
            "/api/v1/auth/login",
            json::object{{"email", std::move(email)}, {"password", std::move(password)}},
            {}};
  json::value answer = readAnswer(co_await impl_->send(call, nullptr));
  co_await impl_->tokens->set(TokenPair::fromJson(answer));
}

asio::awaitable<void> ApiClient::logout() {
  // Without a record no request is made and only the clear below runs.
  if (auto record = co_await impl_->tokens->get()) {
    // Built once from the record read here; a repeat after a renewal sends the same body.
    Call call{
        "POST", "/api/v1/auth/logout", json::object{{"refreshToken", record->refreshToken()}}, {}};
    try {
      // This can renew the token first, and a refused renewal calls onAuthLost even while signing
      // out.
      co_await impl_->authorised(std::move(call));
    } catch (...) {
      // Signing out never fails for the service's reasons.
      engine::noteCurrent("signing out at the service");
    }
  }
  // Placed after the try block because C++ does not allow co_await inside a handler; a failure of
  // the store itself does reach the caller.
  co_await impl_->tokens->clear();
}

// Asks only the token store and sends nothing, so a record whose tokens have expired still counts.
asio::awaitable<bool> ApiClient::hasSession() {
  co_return (co_await impl_->tokens->get()).has_value();
}

asio::awaitable<Profile> ApiClient::me() {
  Call call{"GET", "/api/v1/me", {}, {}};
  co_return wire::readProfile(co_await impl_->authorised(std::move(call)));
}

asio::awaitable<Profile> ApiClient::setTimezone(std::string zone) {
  Call call{"PATCH", "/api/v1/me/settings", json::object{{"timezone", std::move(zone)}}, {}};
  co_return wire::readProfile(co_await impl_->authorised(std::move(call)));
}

asio::awaitable<DaySnapshot> ApiClient::today() {
  Call call{"GET", "/api/v1/time/today", {}, {}};
  co_return DaySnapshot::fromJson(co_await impl_->authorised(std::move(call)));
}

asio::awaitable<std::vector<core::Session>> ApiClient::sessions(std::optional<std::string> from,
                                                                std::optional<std::string> to) {
  // With from "2025-03-01" and no to, the query is "?limit=200&from=2025-03-01", since
  // formEncode() leaves hyphens as they are.
  std::string target = "/api/v1/time/sessions?limit=200";
  if (from && !from->empty()) target += "&from=" + formEncode(*from);
  if (to && !to->empty()) target += "&to=" + formEncode(*to);
  Call call{"GET", std::move(target), {}, {}};
  co_return wire::readSessionList(co_await impl_->authorised(std::move(call)));
}

asio::awaitable<HeartbeatResponse> ApiClient::heartbeat(std::string deviceNow) {
  Call call{
      "POST", "/api/v1/time/heartbeat", json::object{{"deviceNow", std::move(deviceNow)}}, {}};
  co_return wire::readHeartbeatResponse(co_await impl_->authorised(std::move(call)));
}

asio::awaitable<SyncResponse> ApiClient::sync(std::vector<SyncEvent> events, std::string deviceNow,
                                              std::optional<std::string> deviceId) {
  json::array list;
  list.reserve(events.size());
  // The events keep the caller's order. An empty list is still sent, as an empty array.
  for (const auto& event : events) list.push_back(wire::writeSyncEvent(event));
  json::object body;
  // Without a device id the member is left out of the body instead of being sent as null.
  if (deviceId) body["deviceId"] = *deviceId;
  body["deviceNow"] = std::move(deviceNow);
  body["events"] = std::move(list);
  Call call{"POST", "/api/v1/time/sync", std::move(body), {}};
  co_return wire::readSyncResponse(co_await impl_->authorised(std::move(call)));
}

// Only an absent key is replaced by a fresh one; a key that is present but empty is sent as it is.
asio::awaitable<std::string> ApiClient::createCorrection(
    CorrectionRequest request, std::optional<std::string> idempotencyKey) {
  // The repeat after a renewal reuses this Call and so the key.
  Call call{"POST",
            "/api/v1/corrections",
            wire::writeCorrection(request),
            {{"idempotency-key", idempotencyKey ? std::move(*idempotencyKey) : impl_->uuid()}}};
  co_return writeJson(co_await impl_->authorised(std::move(call)));
}

}  // namespace zelk::client
