// The local service's endpoints as a client reaches them: any method, target and body, with
// a live access token or none, through routing, validation and the account's day in a real
// SQLite file. Every request is answered, and never with 500: that answer means an exception
// the service did not expect. Sign-in is left out (its answers are slowed on purpose after
// failures; its body has its own target in service_request).
// Input: "METHOD TARGET" on the first line, "noauth" after them to send no token, then the
// body.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "service/auth.h"
#include "service/router.h"
#include "service/store.h"
#include "service/time_text.h"

namespace {
namespace asio = boost::asio;
using namespace zelk::service;

// A fresh database now and then, so that days of fuzzed punches do not pile up.
class Service {
 public:
  Service() {
    char pattern[] = "/tmp/zelk-fuzz-service-XXXXXX";
    folder_ = mkdtemp(pattern);
    initCrypto();
    reset();
  }
  ~Service() { std::filesystem::remove_all(folder_); }

  HttpAnswer handle(HttpExchange request) {
    if (++handled_ % 2000 == 0) reset();
    if (!api_->userOfBearer(authorization_)) authorization_ = freshAuthorization();
    if (request.authorization == "live") request.authorization = authorization_;
    auto answer = asio::co_spawn(context_, api_->handle(std::move(request)), asio::use_future);
    context_.restart();
    context_.run();
    return answer.get();
  }

 private:
  void reset() {
    api_.reset();
    store_.reset();
    std::filesystem::remove_all(folder_ + "/db");
    std::filesystem::create_directory(folder_ + "/db");
    store_ = std::make_unique<Store>(folder_ + "/db/service.db");
    User user;
    user.id = newUuid();
    user.email = "ann@example.com";
    user.name = "Ann";
    user.timezone = "Europe/Berlin";
    store_->insertUser(user, hashPassword("secret-pass-1", HashLimits::Minimum));
    userId_ = user.id;
    api_ = std::make_unique<Api>(*store_, hashers_, ApiOptions{});
    authorization_ = freshAuthorization();
  }
  std::string freshAuthorization() {
    return "Bearer " + api_->tokens().issue(userId_, systemNowMs()).accessToken;
  }

  std::string folder_;
  asio::io_context context_;
  asio::thread_pool hashers_{1};
  std::unique_ptr<Store> store_;
  std::unique_ptr<Api> api_;
  std::string userId_;
  std::string authorization_;
  long handled_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Service service;
  auto [head, body] = zelk::fuzz::splitInput(data, size);
  auto [method, rest] = zelk::fuzz::splitWord(head);
  auto [target, flags] = zelk::fuzz::splitWord(rest);
  if (target.find("/auth/login") != std::string_view::npos) return 0;

  HttpExchange request;
  request.method = std::string(method);
  request.target = std::string(target);
  request.body = std::string(body);
  request.authorization = flags == "noauth" ? "" : "live";
  request.contentType = "application/json";
  request.idempotencyKey = "0b3c2a4e-1f5d-4c6b-8e7a-9d0f1e2c3b4a";
  request.peer = "127.0.0.1";
  HttpAnswer answer = service.handle(std::move(request));
  zelk::fuzz::expect(answer.status >= 200 && answer.status != 500 && answer.status < 600);
  return 0;
}
