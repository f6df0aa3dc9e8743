#include "client/testing/fake_transport.h"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zelk::client::testing {
namespace asio = boost::asio;

void FakeTransport::release() {
  held_ = false;
  for (auto& timer : waiting_) timer->cancel();
  waiting_.clear();
}

asio::awaitable<HttpResponse> FakeTransport::send(HttpRequest request) {
  requests_.push_back(request);
  auto executor = co_await asio::this_coro::executor;
  co_await asio::post(executor, asio::use_awaitable);
  if (held_) {
    auto timer =
        std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
    waiting_.push_back(timer);
    boost::system::error_code ignored;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  if (!responder_) throw TransportError("no responder");
  co_return responder_(request);
}

std::vector<HttpRequest> FakeTransport::requestsTo(const std::string& path) const {
  std::vector<HttpRequest> found;
  for (const auto& request : requests_) {
    std::string_view url = request.url;
    url = url.substr(0, url.find('?'));
    if (url.ends_with(path)) found.push_back(request);
  }
  return found;
}

HttpResponse FakeTransport::answer(int status, std::string body, std::string reason) {
  HttpResponse response;
  response.status = status;
  response.reason = std::move(reason);
  response.body = std::move(body);
  if (!response.body.empty()) response.headers.emplace_back("content-type", "application/json");
  return response;
}

}  // namespace zelk::client::testing
