#pragma once
// The /api/v1 endpoints: routing, authorisation and the answers, independent of the HTTP
// library. Runs on the server's one event thread; only password checks leave it.
#include "service/auth.h"
#include "service/faults.h"
#include "service/login_throttle.h"
#include "service/store.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace boost::asio {
class thread_pool;
}

namespace zelk::service {

struct HttpExchange {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query
  std::string body;
  std::string authorization;
  std::optional<std::string> idempotencyKey;
  std::string cookie;
  std::string contentType;
  std::string peer;  // the client's IP address
};

struct HttpAnswer {
  int status = 200;
  std::string body;  // JSON unless a content-type header says otherwise
  std::vector<std::pair<std::string, std::string>> headers;
};

HttpAnswer errorAnswer(int status, const std::string& code, const std::string& message);

struct ApiOptions {
  int accessTtlSeconds = 900;
  FaultPlan* faults = nullptr;  // the admin endpoint answers only when fault injection is on
};

class Api {
 public:
  Api(Store& store, boost::asio::thread_pool& hashers, ApiOptions options);

  boost::asio::awaitable<HttpAnswer> handle(HttpExchange request);

  // Checks a password off the event thread, after the wait that earlier failures of the
  // account or the address call for.
  boost::asio::awaitable<std::optional<User>> checkCredentials(std::string email,
                                                               std::string password,
                                                               std::string peer);
  TokenService& tokens() { return tokens_; }
  std::optional<User> userOfBearer(const std::string& authorization);

 private:
  boost::asio::awaitable<HttpAnswer> route(const HttpExchange& request, std::string_view path,
                                           std::string_view query);
  User requireUser(const HttpExchange& request);

  Store& store_;
  boost::asio::thread_pool& hashers_;
  ApiOptions options_;
  TokenService tokens_;
  LoginThrottle throttle_;
};

}  // namespace zelk::service
