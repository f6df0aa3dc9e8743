#pragma once
// The real Transport, over libcurl.

#include <chrono>
#include <memory>

#include "client/transport.h"

namespace zelk::client {

// Certificates are always verified against the system's store, proxies come from the
// environment (http_proxy, https_proxy, no_proxy), redirects are never followed, and only
// http and https are spoken.
//
// The time-out of a request runs only until its status and headers have arrived; a body may
// take longer. A body that stops arriving altogether (less than one byte a second for
// `bodyStallLimit`) is abandoned as a transport failure, so one stalled answer cannot hold up
// every later flush.
class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(std::chrono::seconds bodyStallLimit = std::chrono::seconds(60));
  ~CurlTransport() override;  // aborts transfers still running; their callers never resume
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  boost::asio::awaitable<HttpResponse> send(HttpRequest request) override;
  void shutDown() override;

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace zelk::client
