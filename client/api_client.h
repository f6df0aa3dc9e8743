#pragma once
// The client of the tracking service's interface under /api/v1.
//
// Every operation is a coroutine on the engine's executor; it gives the parsed answer or
// throws ApiError, NetworkError or ParseError (client/errors.h). Authorised calls that meet
// 401 renew the token once, sharing one renewal among all calls that need it, and repeat
// once with the new token.
//
// The client must outlive every call it has started (the engine owns it for the whole run).
//
// g++ 12 mishandles braced temporaries passed straight into a coroutine's parameters inside a
// co_await expression: inside coroutines, pass named values (moved) to these operations.

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/records.h"
#include "client/token_store.h"
#include "client/transport.h"
#include "engine/uuid.h"

namespace zelk::client {

struct ClientOptions {
  // An https address, or http to a loopback host; trailing "/" are removed.
  std::string baseUrl;
  std::shared_ptr<TokenStore> tokens;  // required
  // Called when an authorised call met 401 and the token could not be renewed.
  std::function<void()> onAuthLost;
  std::shared_ptr<Transport> fetch;  // null: the system's own (SystemTransport)
  int timeoutMs = defaultTimeoutMs;  // per request, until the answer's headers arrived
  engine::UuidMaker uuid;            // null: random v4; makes the idempotency keys
};

class ApiClient {
 public:
  // Throws std::invalid_argument for a refused base address or missing token store.
  explicit ApiClient(ClientOptions options);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  const std::string& baseUrl() const;

  // Stores the service's answer whole as the token record; nothing is stored on failure.
  boost::asio::awaitable<void> login(std::string email, std::string password);
  // Tells the service (ignoring every failure), then clears the token record in every case.
  boost::asio::awaitable<void> logout();
  boost::asio::awaitable<bool> hasSession();

  boost::asio::awaitable<Profile> me();
  boost::asio::awaitable<Profile> setTimezone(std::string zone);
  boost::asio::awaitable<DaySnapshot> today();
  // Dates YYYY-MM-DD; each is left out of the query when absent or empty.
  boost::asio::awaitable<std::vector<core::Session>> sessions(std::optional<std::string> from,
                                                              std::optional<std::string> to);
  boost::asio::awaitable<HeartbeatResponse> heartbeat(std::string deviceNow);
  boost::asio::awaitable<SyncResponse> sync(std::vector<SyncEvent> events, std::string deviceNow,
                                            std::optional<std::string> deviceId);
  // Gives the service's answer as JSON text ("null" for an empty one). Without a key the call
  // makes a fresh one; a caller that may ask again for the same correction passes its own.
  boost::asio::awaitable<std::string> createCorrection(
      CorrectionRequest request, std::optional<std::string> idempotencyKey = std::nullopt);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelk::client
