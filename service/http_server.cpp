#include "service/http_server.h"

#include "service/auth.h"
#include "service/connection_slots.h"
#include "service/dashboard.h"
#include "service/descriptor_reserve.h"
#include "service/faults.h"
#include "service/listen_address.h"
#include "service/router.h"
#include "service/store.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <tuple>

namespace zelk::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

using Handler = std::function<asio::awaitable<HttpAnswer>(HttpExchange)>;

// How long a client may stay quiet between two requests, or while sending a body.
constexpr auto idleTimeout = std::chrono::seconds(60);
// A request head comes whole within this, from the connection or from its first byte: a
// client sends it in one go, and one that trickles it only holds a slot.
constexpr auto headDeadline = std::chrono::seconds(5);
constexpr auto writeTimeout = std::chrono::seconds(30);
// Connections per listener, in one table that the listeners share; more wait in the kernel's
// queue while every one is busy. At most what the descriptor limit leaves beside this many,
// for the database and the sanitizers.
constexpr std::size_t maxConnections = 256;
constexpr std::size_t reservedDescriptors = 16;
// How long a new or newly waiting connection is safe from making room: time enough to read a
// request sent at once, however fast others connect.
constexpr auto roomGrace = std::chrono::milliseconds(250);
// How long accepting pauses when every connection is busy, or the process has no descriptor
// left and none to take back: accepting again at once would spin a core and answer nobody.
constexpr auto descriptorPause = std::chrono::milliseconds(100);
constexpr auto roomPause = std::chrono::milliseconds(20);

// One listener: where it listens and what answers its requests. The connections of all
// listeners share one table, as they share the process's descriptors.
struct Listener {
  tcp::acceptor& acceptor;
  ListenAddress address;
  Handler handler;
  FaultPlan* faults = nullptr;
};

// What every listener's connections share; declared before the loop, since a connection's
// frame can outlive the listeners at shut-down.
struct Connections {
  explicit Connections(std::size_t capacity) : slots(capacity, roomGrace) {}
  ConnectionSlots slots;
  SpareDescriptor spare;
};

// An absent header and an empty one both give "". Where the difference matters, as for the
// idempotency key, the caller must look with find() itself.
std::string headerOf(const http::request<http::string_body>& req, std::string_view name) {
  auto it = req.find(name);
  return it == req.end() ? std::string() : std::string(it->value());
}

// The answer's own headers go in first and the defaults after them. A default written with set()
// replaces what the handler gave, while the content type and the content-security-policy are
// filled in only when missing.
http::response<http::string_body> toResponse(const HttpAnswer& answer, unsigned version,
                                             bool keepAlive) {
  http::response<http::string_body> res;
  res.version(version);
  res.result(static_cast<unsigned>(answer.status));
  bool typed = false;
  for (const auto& [name, value] : answer.headers) {
    res.insert(name, value);  // several set-cookie headers stay several
    if (beast::iequals(name, "content-type")) typed = true;
  }
  if (!typed && !answer.body.empty()) res.set(http::field::content_type, "application/json");
  res.set(http::field::cache_control, "no-store");
  // No answer of this service is meant to be shown inside another page.
  if (res.find("content-security-policy") == res.end())
    res.set("content-security-policy", "default-src 'none'; frame-ancestors 'none'");
  res.set("x-content-type-options", "nosniff");
  res.body() = answer.body;
  res.keep_alive(keepAlive);
  // Derives Content-Length from the body, so it has to come after the body is set.
  res.prepare_payload();
  return res;
}

// The client of a refused body is usually still sending it. Closing with its bytes unread
// makes the kernel reset the connection, and the reset can overtake the answer already sent,
// so stop sending, then read and discard what is still coming for a short while.
asio::awaitable<void> drainBeforeClose(beast::tcp_stream& stream) {
  beast::error_code ignored;
  // Closes only the sending half: the client sees the end of the answer, while its bytes can still
  // be read here.
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  // One deadline for the whole loop, not per read, so a client that trickles bytes cannot hold the
  // connection longer. The loop also ends once 8 MiB have been discarded.
  stream.expires_after(std::chrono::seconds(2));
  std::array<char, 16 * 1024> scratch;
  for (std::size_t drained = 0; drained < 8 * maxRequestBody;) {
    auto [error, n] =
        co_await stream.async_read_some(asio::buffer(scratch), asio::as_tuple(asio::use_awaitable));
    if (error) break;
    drained += n;
  }
}

// One connection, one request after the other, written top to bottom.
asio::awaitable<void> converse(tcp::socket socket, Listener& listener, ConnectionSlots& slots) {
  FaultPlan* faults = listener.faults;
  beast::error_code peerError;
  const std::string peer = socket.remote_endpoint(peerError).address().to_string();
  beast::tcp_stream stream(std::move(socket));
  HeldSlot slot(
      slots, [&stream] { stream.close(); },
      [&stream] {
        beast::error_code error;
        return stream.socket().available(error) > 0;
      });
  beast::flat_buffer buffer;
  for (bool first = true;; first = false) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(maxRequestBody);
    slot.waiting();
    if (!first && buffer.size() == 0) {
      stream.expires_after(idleTimeout);
      auto [quietError, n] = co_await stream.async_read_some(buffer.prepare(4096),
                                                             asio::as_tuple(asio::use_awaitable));
      if (quietError) break;
      buffer.commit(n);
    }
    stream.expires_after(headDeadline);
    auto [readError, readBytes] = co_await http::async_read_header(
        stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    stream.expires_after(idleTimeout);
    if (!readError && !parser.is_done()) {
      // A client that asks first (curl does for large bodies) would otherwise wait its time-out.
      if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
        http::response<http::empty_body> go{http::status::continue_, parser.get().version()};
        co_await http::async_write(stream, go, asio::as_tuple(asio::use_awaitable));
      }
      std::tie(readError, readBytes) =
          co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    }
    if (readError == http::error::body_limit) {
      auto res = toResponse(
          errorAnswer(413, "PAYLOAD_TOO_LARGE", "The request body is larger than 1 MiB."),
          parser.get().version(), false);
      stream.expires_after(writeTimeout);
      co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
      co_await drainBeforeClose(stream);
      break;
    }
    if (readError) break;
    slot.busy();
    http::request<http::string_body> req = parser.release();
    // Two Host lines would let a proxy in front and this service each read another one.
    if (req.count(http::field::host) > 1) {
      auto res =
          toResponse(errorAnswer(400, "BAD_REQUEST", "The request names its host more than once."),
                     req.version(), false);
      stream.expires_after(writeTimeout);
      co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
      break;
    }
    if (!isOwnHost(headerOf(req, "host"), listener.address)) {
      auto res = toResponse(
          errorAnswer(403, "HOST_NOT_ALLOWED", "This service answers only under its own address."),
          req.version(), false);
      stream.expires_after(writeTimeout);
      co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
      break;
    }

    HttpExchange exchange{std::string(req.method_string()),
                          std::string(req.target()),
                          std::move(req.body()),
                          headerOf(req, "authorization"),
                          std::nullopt,
                          headerOf(req, "cookie"),
                          headerOf(req, "content-type"),
                          peer};
    if (req.find("idempotency-key") != req.end())
      exchange.idempotencyKey = headerOf(req, "idempotency-key");

    std::optional<Fault> fault;
    if (faults != nullptr) {
      std::string_view path =
          std::string_view(exchange.target).substr(0, exchange.target.find('?'));
      if (!path.starts_with("/api/v1/admin/")) fault = faults->take(path);
    }
    if (fault && fault->kind == FaultKind::Drop) break;

    HttpAnswer answer;
    if (fault && fault->kind == FaultKind::Status)
      answer = errorAnswer(fault->status, "INJECTED_FAULT",
                           "This answer was scripted by fault injection.");
    else
      answer = co_await listener.handler(std::move(exchange));

    if (fault && fault->kind == FaultKind::LoseAnswer) break;
    if (fault && fault->kind == FaultKind::Delay) {
      asio::steady_timer timer(stream.get_executor(), std::chrono::milliseconds(fault->delayMs));
      co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    }

    auto res = toResponse(answer, req.version(), req.keep_alive());
    stream.expires_after(writeTimeout);
    auto [writeError, written] =
        co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
    if (writeError || !res.keep_alive()) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

// Suspends only the calling coroutine; the event thread goes on serving connections.
asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// accept(2) fails so while the process or the system has no descriptor or buffer left.
bool outOfDescriptors(const boost::system::error_code& error) {
  const int e = error.value();
  return error && (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM);
}

asio::awaitable<void> acceptLoop(Listener& listener, Connections& connections) {
  tcp::acceptor& acceptor = listener.acceptor;
  ConnectionSlots& slots = connections.slots;
  for (;;) {
    // While every connection is busy, further clients wait in the kernel's queue.
    while (slots.full() && !slots.anyWaiting() && acceptor.is_open())
      co_await pause(descriptorPause);
    auto [error, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (outOfDescriptors(error)) {
      // A waiting connection gives its descriptor back; failing that, the newcomer is taken
      // with the spare and dropped, so that it stops making accept fail on every turn.
      if (!slots.makeRoom() && !connections.spare.dropOneConnection(acceptor))
        co_await pause(descriptorPause);
      continue;
    }
    if (error) continue;
    // A waiting connection makes room once its grace is over; those waiting may also have
    // become busy meanwhile.
    while (slots.full() && !slots.makeRoom() && acceptor.is_open()) co_await pause(roomPause);
    if (!acceptor.is_open()) co_return;
    asio::co_spawn(acceptor.get_executor(), converse(std::move(socket), listener, slots),
                   asio::detached);
  }
}

std::optional<ListenAddress> checkAddress(const std::string& text, bool allowRemote,
                                          const char* what) {
  auto address = parseListenAddress(text);
  if (!address) {
    std::cerr << "zelk-service: " << what << " needs HOST:PORT with an IP address, got \"" << text
              << "\"\n";
    return std::nullopt;
  }
  if (!address->loopback && !allowRemote) {
    std::cerr << "zelk-service: refusing to listen on " << address->host
              << ", which is not a loopback address; pass --allow-remote to do so\n";
    return std::nullopt;
  }
  return address;
}

// Each step runs only if the ones before it succeeded, so the message names the first failure.
std::optional<tcp::acceptor> openAcceptor(asio::io_context& ioc, const ListenAddress& address) {
  const std::string text = address.host + ":" + std::to_string(address.port);
  tcp::endpoint endpoint(asio::ip::make_address(address.host), address.port);
  tcp::acceptor acceptor(ioc);
  boost::system::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  // Takes effect only if set before bind. It lets a restarted service take its port while old
  // connections still linger in TIME_WAIT.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::cerr << "zelk-service: cannot listen on " << text << ": " << ec.message() << "\n";
    return std::nullopt;
  }
  return acceptor;
}

std::string urlOf(const tcp::acceptor& acceptor) {
  auto endpoint = acceptor.local_endpoint();
  std::string host = endpoint.address().to_string();
  if (endpoint.address().is_v6()) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(endpoint.port());
}

}  // namespace

int serve(const ServeOptions& options) {
  auto address = checkAddress(options.listen, options.allowRemote, "--listen");
  if (!address) return 2;
  std::optional<ListenAddress> dashboardAddress;
  if (options.dashboard) {
    dashboardAddress = checkAddress(*options.dashboard, options.allowRemote, "--dashboard");
    if (!dashboardAddress) return 2;
  }
  initCrypto();
  Store store(options.db);
  FaultPlan faults;
  asio::thread_pool hashers(2);
  Api api(store, hashers, ApiOptions{options.accessTtlSeconds, options.faults ? &faults : nullptr});
  {
    std::optional<Connections> connections;
    asio::io_context ioc(1);
    auto acceptor = openAcceptor(ioc, *address);
    if (!acceptor) return 2;
    std::optional<tcp::acceptor> dashboardAcceptor;
    if (options.dashboard) {
      dashboardAcceptor = openAcceptor(ioc, *dashboardAddress);
      if (!dashboardAcceptor) return 2;
    }
    const std::size_t listeners = options.dashboard ? 2 : 1;
    connections.emplace(std::max<std::size_t>(
        1, std::min(maxConnections * listeners, connectionsTheLimitAllows(reservedDescriptors))));

    asio::signal_set signals(ioc, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& error, int) {
      if (error) return;
      boost::system::error_code ignored;
      acceptor->close(ignored);
      if (dashboardAcceptor) dashboardAcceptor->close(ignored);
      ioc.stop();
    });

    Listener apiListener{*acceptor, *address,
                         [&api](HttpExchange exchange) { return api.handle(std::move(exchange)); },
                         options.faults ? &faults : nullptr};
    asio::co_spawn(ioc, acceptLoop(apiListener, *connections), asio::detached);
    std::optional<Listener> dashboardListener;
    if (dashboardAcceptor) {
      dashboardListener.emplace(*dashboardAcceptor, *dashboardAddress,
                                [&api, &store](HttpExchange exchange) {
                                  return handleDashboard(api, store, std::move(exchange));
                                });
      asio::co_spawn(ioc, acceptLoop(*dashboardListener, *connections), asio::detached);
      std::cout << "dashboard on " << urlOf(*dashboardAcceptor) << std::endl;
    }
    std::cout << "listening on " << urlOf(*acceptor) << std::endl;
    ioc.run();
    // Password checks still running hand their result to this loop: let them finish first.
    hashers.stop();
    hashers.join();
  }
  return 0;
}

}  // namespace zelk::service
