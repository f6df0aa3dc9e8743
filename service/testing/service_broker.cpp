// zelk-service-broker COMMAND [ARGS...]: runs COMMAND, a Windows test program under Wine, and
// starts, seeds and stops zelk-service processes on its behalf. Wine can start a Linux program
// but neither hand it a pipe nor wait for it, so the Windows side of the service fixture
// (service_process_windows.cpp) asks this broker instead, over HTTP on loopback; the address
// is in ZELK_SERVICE_BROKER. Every service still running when COMMAND ends is stopped, and
// the broker exits with COMMAND's status.
//
//   POST /start     {"accessTtlSeconds", "faults", "extraArgs"} -> {"id", "baseUrl",
//   "dashboardUrl", "port", "dbPath"} POST /add-user  {"id", "email", "password", "name",
//   "timezone", "role"} -> {} POST /stop      {"id"} -> {"status"} POST /command   {"args"} ->
//   {"status"}
// A refused request answers 500 with the reason as its body.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "service/testing/service_process.h"

extern char** environ;

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using zelk::service::testing::ServiceOptions;
using zelk::service::testing::ServiceProcess;

namespace {

std::map<std::int64_t, std::unique_ptr<ServiceProcess>> services;
std::int64_t lastId = 0;

std::string text(const json::object& body, const char* name, std::string fallback = "") {
  const json::value* value = body.if_contains(name);
  return value && value->is_string() ? std::string(value->as_string()) : fallback;
}

ServiceProcess& service(const json::object& body) {
  auto found = services.find(body.at("id").to_number<std::int64_t>());
  if (found == services.end()) throw std::runtime_error("no such service");
  return *found->second;
}

std::vector<std::string> texts(const json::value& list) {
  std::vector<std::string> out;
  for (const auto& item : list.as_array()) out.emplace_back(item.as_string());
  return out;
}

json::object handle(const std::string& target, const json::object& body) {
  if (target == "/start") {
    ServiceOptions options;
    if (const auto* ttl = body.if_contains("accessTtlSeconds"))
      options.accessTtlSeconds = ttl->to_number<int>();
    if (const auto* faults = body.if_contains("faults")) options.faults = faults->as_bool();
    if (const auto* extra = body.if_contains("extraArgs")) options.extraArgs = texts(*extra);
    auto started = std::make_unique<ServiceProcess>(options);
    json::object answer{{"id", ++lastId},
                        {"baseUrl", started->baseUrl()},
                        {"dashboardUrl", started->dashboardUrl()},
                        {"port", started->port()},
                        {"dbPath", started->dbPath()}};
    services.emplace(lastId, std::move(started));
    return answer;
  }
  if (target == "/add-user") {
    service(body).addUser(text(body, "email"), text(body, "password"),
                          {.name = text(body, "name"),
                           .timezone = text(body, "timezone", "UTC"),
                           .role = text(body, "role", "employee")});
    return {};
  }
  if (target == "/stop") {
    const int status = service(body).stop();
    services.erase(body.at("id").to_number<std::int64_t>());
    return {{"status", status}};
  }
  if (target == "/command")
    return {{"status", zelk::service::testing::runServiceCommand(texts(body.at("args")))}};
  throw std::runtime_error("unknown request " + target);
}

// One request per connection, one connection at a time: the test program waits for each.
void serve(asio::ip::tcp::acceptor& acceptor) {
  for (;;) {
    beast::error_code error;
    asio::ip::tcp::socket socket(acceptor.get_executor());
    acceptor.accept(socket, error);
    if (error) return;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(socket, buffer, request, error);
    if (error) continue;
    http::response<http::string_body> response(http::status::ok, 11);
    try {
      response.body() = json::serialize(
          handle(std::string(request.target()), json::parse(request.body()).as_object()));
    } catch (const std::exception& failure) {
      response.result(http::status::internal_server_error);
      response.body() = failure.what();
    }
    response.keep_alive(false);
    response.prepare_payload();
    http::write(socket, response, error);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zelk-service-broker COMMAND [ARGS...]\n");
    return 2;
  }
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor(context, {asio::ip::make_address("127.0.0.1"), 0});
  const std::string address =
      "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
  setenv("ZELK_SERVICE_BROKER", address.c_str(), 1);
  std::thread server([&] { serve(acceptor); });

  pid_t child = -1;
  if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    std::fprintf(stderr, "zelk-service-broker: cannot start %s\n", argv[1]);
    std::_Exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The server thread may be inside a request; the services are stopped by their own
  // destructors only after it has stopped accepting.
  beast::error_code ignored;
  acceptor.cancel(ignored);
  ::shutdown(acceptor.native_handle(), SHUT_RDWR);
  server.join();
  services.clear();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
