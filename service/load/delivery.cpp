// Delivery figure: how long a fresh zelk-service takes to settle a device's whole backlog of
// pending punches, sent as the program sends them (batches of 500, each answer awaited before
// the next), and how long another account's `GET /me` waits meanwhile. Prints one line per
// shape of backlog and exits 1 when an event is left without a verdict.
//   zelk-service-delivery [--punches 10000]
#include "service/testing/service_process.h"
#include "service/time_text.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using zelk::service::formatInstant;
using zelk::service::testing::ServiceProcess;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t batchSize = 500;

// One keep-alive connection, one exchange at a time.
class Connection {
 public:
  Connection(std::uint16_t port, std::string token)
      : stream_(ioc_), token_(std::move(token)), port_(port) {
    stream_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }

  // Blocks until the answer is complete; a network error throws.
  http::response<http::string_body> send(http::verb method, const std::string& target,
                                         std::string body = {}) {
    http::request<http::string_body> req(method, target, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    req.set(http::field::content_type, "application/json");
    req.set(http::field::authorization, "Bearer " + token_);
    req.body() = std::move(body);
    req.prepare_payload();
    http::write(stream_, req);
    // A parser, not a plain response, because only the parser lets the body limit be raised above
    // the library's default.
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream_, buffer_, parser);
    return parser.release();
  }

 private:
  // Must stay declared before stream_, which is constructed from it: members are initialised in
  // the order of declaration.
  asio::io_context ioc_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::string token_;
  std::uint16_t port_;
};

// Writes n as twelve hex digits, so 255 ends in "0000000000ff". The 36 characters and the
// terminator fit the buffer.
std::string uuidFor(long n) {
  char text[40];
  std::snprintf(text, sizeof text, "d0000000-0000-4000-8000-%012lx", n);
  return text;
}

struct Event {
  const char* type;
  bool confirmNewSession = false;
};

struct Delivery {
  double seconds = 0;
  double slowestBatchMs = 0;
};

// Sends the punches in batches and counts the verdicts.
Delivery deliver(Connection& connection, const std::vector<Event>& punches, long& firstId,
                 long& unsettled) {
  Delivery out;
  // Taken once, so that the batches of one delivery report the same device time.
  const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // Places the punches 100 ms apart and wholly in the past. With 10,000 of them the first lies
  // 1,060 s back and the last 60.1 s.
  const std::int64_t baseMs = nowMs - static_cast<std::int64_t>(punches.size()) * 100 - 60'000;
  auto started = Clock::now();
  for (std::size_t from = 0; from < punches.size(); from += batchSize) {
    json::array events;
    // The last batch may be short: 1,200 punches go out as 500, 500 and 200.
    const std::size_t to = std::min(punches.size(), from + batchSize);
    for (std::size_t i = from; i < to; ++i) {
      json::object e{{"clientEventId", uuidFor(firstId + static_cast<long>(i))},
                     {"type", punches[i].type},
                     {"occurredAt", formatInstant(baseMs + static_cast<std::int64_t>(i) * 100)}};
      if (punches[i].confirmNewSession) e["confirmNewSession"] = true;
      events.push_back(std::move(e));
    }
    json::object body{{"deviceId", "d0000000-0000-4000-8000-ffffffffffff"},
                      {"deviceNow", formatInstant(nowMs)},
                      {"events", std::move(events)}};
    // Serializing the body falls within this time, building the events does not. The total in
    // out.seconds includes both.
    auto sent = Clock::now();
    auto res = connection.send(http::verb::post, "/api/v1/time/sync", json::serialize(body));
    out.slowestBatchMs = std::max(
        out.slowestBatchMs, std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    // Any status but 200 counts as no results, which leaves the whole batch unsettled. What a
    // verdict says is not looked at: a refused punch is settled too.
    std::size_t results =
        res.result_int() == 200 ? json::parse(res.body()).at("results").as_array().size() : 0;
    unsettled += static_cast<long>(to - from - results);
  }
  // Moves past the ids just used, so the next shape sends new ones.
  firstId += static_cast<long>(punches.size());
  out.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return out;
}

// Five punches give start, break, resume, end, start. Each start carries the confirmation.
std::vector<Event> spreadOverSessions(std::size_t n) {
  static const char* cycle[] = {"start", "break", "resume", "end"};
  std::vector<Event> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({cycle[i % 4], i % 4 == 0});
  return out;
}

// After the one start, odd places are breaks and even ones resumes. An odd n therefore ends on a
// resume, with no break left open.
std::vector<Event> breaksOfOneSession(std::size_t n) {
  std::vector<Event> out{{"start", true}};
  for (std::size_t i = 1; i < n; ++i) out.push_back({i % 2 ? "break" : "resume"});
  return out;
}

// While `work` runs, another account asks for its profile back to back: its waits, sorted.
std::vector<double> otherAnswersMs(std::uint16_t port, const std::string& otherToken,
                                   const std::function<void()>& work) {
  std::atomic<bool> done{false};
  // Written only by the asker thread and read only after join(), so it needs no lock.
  std::vector<double> waits;
  std::thread asker([&] {
    // Has its own connection, so its requests do not queue behind the batches on the client's
    // side.
    Connection other(port, otherToken);
    while (!done) {
      auto sent = Clock::now();
      other.send(http::verb::get, "/api/v1/me");
      waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
  });
  work();
  // The asker sees this after its current request, whose wait still counts. Very short work can
  // leave the list empty, which main allows for.
  done = true;
  asker.join();
  std::sort(waits.begin(), waits.end());
  return waits;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t punches = 10'000;
  // Reads name and value in pairs; a last name without a value is ignored. A value that is no
  // number becomes 0 and is raised to 1.
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--punches")
      punches = static_cast<std::size_t>(std::clamp(std::atoi(argv[i + 1]), 1, 100'000));

  ServiceProcess service;
  struct Shape {
    const char* name;
    std::vector<Event> punches;
  };
  // The third shape is one start and as many full pairs as punches asked for: 10,000 gives 20,001
  // events.
  const Shape shapes[] = {
      {"start, break, resume, end over sessions", spreadOverSessions(punches)},
      {"breaks and resumes on one session", breaksOfOneSession(punches)},
      {"breaks and resumes on one session (pairs)", breaksOfOneSession(2 * punches + 1)},
  };
  service.addUser("other@example.com", "other-pass-123");
  const std::string otherToken = service.signIn("other@example.com", "other-pass-123").accessToken;
  // Both run on through the shapes: ids stay unique over the whole run, and one missing verdict
  // anywhere decides the exit status.
  long id = 1, unsettled = 0;
  int account = 0;
  for (const auto& shape : shapes) {
    // A new account per shape, so that one shape's sessions do not meet another's.
    const std::string email = "device" + std::to_string(account++) + "@example.com";
    service.addUser(email, "device-pass-123");
    Connection connection(service.port(), service.signIn(email, "device-pass-123").accessToken);
    Delivery delivery;
    auto waits = otherAnswersMs(service.port(), otherToken, [&] {
      delivery = deliver(connection, shape.punches, id, unsettled);
    });
    // Takes the value at p of the way through the sorted waits, rounded down: of 101 waits, p50 is
    // index 50, p99 index 99 and the maximum index 100.
    auto at = [&](double p) {
      return waits.empty()
                 ? 0.0
                 : waits[static_cast<std::size_t>(p * static_cast<double>(waits.size() - 1))];
    };
    std::printf(
        "%zu punches, %s: delivered in %.2f s (slowest batch %.1f ms); another account's "
        "GET /me (%zu asked) waited p50 %.1f ms, p99 %.1f ms, at most %.1f ms\n",
        shape.punches.size(), shape.name, delivery.seconds, delivery.slowestBatchMs, waits.size(),
        at(0.5), at(0.99), at(1.0));
  }
  service.stop();
  if (unsettled != 0) std::printf("%ld events got no verdict\n", unsettled);
  return unsettled == 0 ? 0 : 1;
}
