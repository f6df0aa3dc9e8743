#pragma once
// A scripted Transport for tests. A responder function answers each request (or throws
// TransportError); every request is recorded in order. Each answer arrives after at least one
// turn of the event loop, as over a real network, so concurrent calls interleave; hold() keeps
// every answer back until release().

#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/transport.h"

namespace zelk::client::testing {

class FakeTransport final : public Transport {
 public:
  using Responder = std::function<HttpResponse(const HttpRequest&)>;

  explicit FakeTransport(Responder responder = {}) : responder_(std::move(responder)) {}
  void respond(Responder responder) { responder_ = std::move(responder); }

  // Answers wait until release(); requests are still recorded as they are sent.
  void hold() { held_ = true; }
  void release();

  boost::asio::awaitable<HttpResponse> send(HttpRequest request) override;

  const std::vector<HttpRequest>& requests() const { return requests_; }
  // Requests whose address ends in `path` (query excluded).
  std::vector<HttpRequest> requestsTo(const std::string& path) const;

  static HttpResponse answer(int status, std::string body = {}, std::string reason = {});

 private:
  Responder responder_;
  std::vector<HttpRequest> requests_;
  bool held_ = false;
  std::vector<std::shared_ptr<boost::asio::steady_timer>> waiting_;
};

}  // namespace zelk::client::testing
