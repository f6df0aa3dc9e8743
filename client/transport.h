#pragma once
// One HTTP exchange: the engine's only way onto the network.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::client {

// Header names are lower case; order is kept as given.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// How long an exchange may wait for the answer's status and headers, unless told otherwise.
inline constexpr int defaultTimeoutMs = 15'000;

struct HttpRequest {
  std::string method;  // "GET", "POST", "PATCH", ...
  std::string url;     // the full address
  HttpHeaders headers;
  std::string body;
  // Runs from the start of the exchange until the status and headers have arrived; reading
  // the body is not covered.
  int timeoutMs = defaultTimeoutMs;
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // the status line's reason text; empty under HTTP/2
  HttpHeaders headers;
  std::string body;
};

// The longest answer body a transport takes in, far beyond any real answer (a sync answer of
// 500 verdicts and a day of breaks is some KiB); a longer one is abandoned as a
// TransportError, so a broken or hostile peer cannot make the program hold unbounded memory.
inline constexpr std::size_t maxAnswerBodyBytes = std::size_t{4} << 20;

// Any failure to get an answer: connection, name resolution, TLS, time-out. what() is the
// underlying description.
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Completes on the caller's executor with the answer, whatever its status; throws
  // TransportError when no answer arrived.
  virtual boost::asio::awaitable<HttpResponse> send(HttpRequest request) = 0;
  // Ends whatever threads of its own the transport runs, on the engine thread before its
  // loop is destroyed: answers still on the way are dropped from then on instead of being
  // posted to a loop that is going away, and later sends fail.
  virtual void shutDown() {}
};

// First value of a header, by lower-case name; empty when absent.
inline std::string_view headerValue(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return {};
}

}  // namespace zelk::client
