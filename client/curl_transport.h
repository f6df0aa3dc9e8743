#pragma once
// The real Transport, over libcurl.

#include <memory>

#include "client/transport.h"

namespace zelk::client {

// Certificates are always verified against the system's store, proxies come from the
// environment (http_proxy, https_proxy, no_proxy), redirects are never followed, and only
// http and https are spoken.
class CurlTransport final : public Transport {
 public:
  CurlTransport();
  ~CurlTransport() override;  // aborts transfers still running; their callers never resume
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  boost::asio::awaitable<HttpResponse> send(HttpRequest request) override;

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace zelk::client
