#pragma once
// The Windows Transport, over WinHTTP.

#include <chrono>
#include <memory>

#include "client/transport.h"

namespace zelk::client {

// Proxies come from the system's settings (a fixed proxy, a PAC script or automatic
// discovery, as the organisation set them up; a proxy that asks for the user's Windows sign-in
// gets it), certificates are verified against the system's store, redirects are never
// followed, and plain http is spoken only to a loopback host, never through a proxy.
//
// The time-out of a request runs only until its status and headers have arrived; a body may
// take longer. A body that stops arriving altogether (no byte for `bodyStallLimit`) is
// abandoned as a transport failure, so one stalled answer cannot hold up every later flush.
//
// Each exchange runs WinHTTP's blocking calls on a thread of its own and is resumed on the
// caller's executor; the caller's time-out closes the request, which ends those calls.
class WinHttpTransport final : public Transport {
 public:
  explicit WinHttpTransport(std::chrono::seconds bodyStallLimit = std::chrono::seconds(60));
  ~WinHttpTransport() override;  // ends the exchanges still running and waits for their threads
  WinHttpTransport(const WinHttpTransport&) = delete;
  WinHttpTransport& operator=(const WinHttpTransport&) = delete;

  boost::asio::awaitable<HttpResponse> send(HttpRequest request) override;
  void shutDown() override;

 private:
  class Session;
  std::shared_ptr<Session> session_;
};

}  // namespace zelk::client
