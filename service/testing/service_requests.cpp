// The parts of the service fixture that only speak HTTP to the running service; the same on
// every platform.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <stdexcept>

#include "service/testing/http_exchange.h"
#include "service/testing/service_process.h"

namespace zelk::service::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

Tokens ServiceProcess::signIn(const std::string& email, const std::string& password) {
  boost::json::object body{{"email", email}, {"password", password}};
  HttpReply reply = request("POST", "/api/v1/auth/login", boost::json::serialize(body));
  if (reply.status != 200)
    throw std::runtime_error("sign-in answered " + std::to_string(reply.status) + ": " +
                             reply.body);
  auto answer = boost::json::parse(reply.body).as_object();
  return Tokens{std::string(answer.at("accessToken").as_string()),
                std::string(answer.at("refreshToken").as_string())};
}

HttpReply ServiceProcess::request(const std::string& method, const std::string& target,
                                  const std::string& body,
                                  const std::map<std::string, std::string>& headers,
                                  int timeoutMs) const {
  return exchange(port_, method, target, body, headers, timeoutMs);
}

HttpReply ServiceProcess::dashboardRequest(
    const std::string& method, const std::string& target, const std::string& body,
    const std::map<std::string, std::string>& headers) const {
  if (dashboardPort_ == 0) throw std::runtime_error("the service was started without --dashboard");
  return exchange(dashboardPort_, method, target, body, headers, 10000);
}

HttpReply exchange(std::uint16_t port_, const std::string& method, const std::string& target,
                   const std::string& body, const std::map<std::string, std::string>& headers,
                   int timeoutMs) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.expires_after(std::chrono::milliseconds(timeoutMs));
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  http::request<http::string_body> req(http::string_to_verb(method), target, 11);
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
  bool typed = false;
  for (const auto& [name, value] : headers) {
    req.set(name, value);
    if (beast::iequals(name, "content-type")) typed = true;
  }
  if (!body.empty() && !typed) req.set(http::field::content_type, "application/json");
  req.keep_alive(false);
  req.body() = body;
  req.prepare_payload();

  // A synchronous exchange under the stream's deadline, run on this thread's own loop.
  HttpReply reply;
  beast::error_code failure;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  http::async_write(stream, req, [&](beast::error_code ec, std::size_t) {
    if (ec) {
      failure = ec;
      return;
    }
    http::async_read(stream, buffer, parser,
                     [&](beast::error_code ec2, std::size_t) { failure = ec2; });
  });
  ioc.run();
  if (failure)
    throw std::runtime_error("no answer from zelk-service to " + method + " " + target + ": " +
                             failure.message());
  auto res = parser.release();
  reply.status = static_cast<int>(res.result_int());
  reply.body = std::move(res.body());
  for (const auto& field : res) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reply.headers[name] = std::string(field.value());
  }
  return reply;
}

void ServiceProcess::scriptFault(const std::string& json) {
  HttpReply reply = request("POST", "/api/v1/admin/faults", json);
  if (reply.status != 204)
    throw std::runtime_error("scripting a fault answered " + std::to_string(reply.status) + ": " +
                             reply.body);
}

void ServiceProcess::clearFaults() {
  HttpReply reply = request("DELETE", "/api/v1/admin/faults");
  if (reply.status != 204)
    throw std::runtime_error("clearing faults answered " + std::to_string(reply.status));
}

}  // namespace zelk::service::testing
