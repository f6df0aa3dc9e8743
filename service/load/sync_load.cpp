// Load figure for the sync endpoint: starts a fresh zelk-service, signs in one account per
// connection, and lets every connection send sync batches back to back for a fixed time.
// Prints requests per second and latency percentiles, then checks in the database that every
// event sent has exactly one verdict and that the sessions and breaks add up: nothing lost,
// nothing applied twice.
//   zelk-service-load [--connections 64] [--batch 500] [--seconds 10]
#include "service/testing/service_process.h"
#include "service/time_text.h"

#include <sqlite3.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using zelk::service::formatInstant;
using zelk::service::testing::ServiceProcess;
using Clock = std::chrono::steady_clock;

namespace {

// Each connection fills its own, and main adds them up after the threads have ended, so no field
// needs a lock.
struct Totals {
  std::vector<double> latenciesMs;
  // failures counts answers other than 200 and answers with the wrong number of results. events
  // counts what was sent, whatever came back.
  long requests = 0, failures = 0, events = 0, applied = 0, notApplied = 0;
  // Counted from applied verdicts only, for comparison with the rows in the database.
  long starts = 0, breaks = 0, ends = 0;
};

// The account fills the first group and n the last, so accounts cannot collide. Number 0 names the
// device; events begin at 1.
std::string uuidFor(int user, long n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012lx", static_cast<unsigned>(user), n);
  return text;
}

// One connection: one account, its own punch sequence (start, break, resume, end, ...).
asio::awaitable<void> connection(int user, std::string token, std::uint16_t port, int batch,
                                 Clock::time_point until, std::int64_t baseMs, Totals& totals) {
  static const char* cycle[] = {"start", "break", "resume", "end"};
  auto executor = co_await asio::this_coro::executor;
  beast::tcp_stream stream(executor);
  co_await stream.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                asio::use_awaitable);
  beast::flat_buffer buffer;
  // Runs on across batches and fixes each event's id, type and time. With batches of 3, the second
  // request begins with "end", where the first left off.
  long next = 0;
  // Looked at only between requests: one sent just before the deadline is still awaited and
  // counted.
  while (Clock::now() < until) {
    std::string body = R"({"deviceId":")" + uuidFor(user, 0) + R"(","deviceNow":")" +
                       formatInstant(baseMs) + R"(","events":[)";
    for (int i = 0; i < batch; ++i, ++next) {
      if (i) body += ',';
      body += R"({"clientEventId":")" + uuidFor(user, next + 1) + R"(","type":")" +
              cycle[next % 4] + R"(","occurredAt":")" + formatInstant(baseMs + next * 100) + '"';
      if (next % 4 == 0) body += R"(,"confirmNewSession":true)";
      body += '}';
    }
    body += "]}";
    http::request<http::string_body> req(http::verb::post, "/api/v1/time/sync", 11);
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/json");
    req.set(http::field::authorization, "Bearer " + token);
    req.body() = std::move(body);
    req.prepare_payload();
    auto sent = Clock::now();
    // One deadline for writing the request and reading its answer together. When it passes, the
    // operation throws and the coroutine ends.
    stream.expires_after(std::chrono::seconds(60));
    co_await http::async_write(stream, req, asio::use_awaitable);
    http::response<http::string_body> res;
    co_await http::async_read(stream, buffer, res, asio::use_awaitable);
    totals.latenciesMs.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    ++totals.requests;
    totals.events += batch;
    // next is not turned back, so the events of a failed request are not sent again.
    if (res.result_int() != 200) {
      ++totals.failures;
      continue;
    }
    auto results = json::parse(res.body()).at("results").as_array();
    if (results.size() != static_cast<std::size_t>(batch)) ++totals.failures;
    // next already stands behind the batch. With next at 1000 and a batch of 500, first is 500,
    // and result 3 belongs to event 503, an "end" since 503 % 4 is 3. This relies on results
    // coming in the order of the events.
    long first = next - batch;
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (results[i].at("result") != "applied") {
        ++totals.notApplied;
        continue;
      }
      ++totals.applied;
      long k = (first + static_cast<long>(i)) % 4;
      if (k == 0) ++totals.starts;
      if (k == 1) ++totals.breaks;
      if (k == 3) ++totals.ends;
    }
  }
}

// Gives -1 when the query yields no row or cannot be prepared. No total is negative, so the final
// check then fails.
long count(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  long n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int connections = 64, batch = 500, seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    int value = std::atoi(argv[i + 1]);
    if (name == "--connections")
      connections = std::clamp(value, 1, 1024);
    else if (name == "--batch")
      batch = std::clamp(value, 1, 500);
    else if (name == "--seconds")
      seconds = std::clamp(value, 1, 120);
  }

  ServiceProcess service;
  std::vector<std::string> tokens;
  // The index of a token is the account's number, which main also uses to choose its loop and its
  // Totals.
  for (int u = 0; u < connections; ++u) {
    std::string email = "load" + std::to_string(u) + "@example.com";
    service.addUser(email, "load-pass-123");
    tokens.push_back(service.signIn(email, "load-pass-123").accessToken);
  }

  // Starting 30 days back leaves room for 25,920,000 events per connection at 100 ms each before
  // their times reach the present. The LL is needed: the product does not fit in 32 bits.
  const std::int64_t baseMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count() -
                              30LL * 24 * 3600 * 1000;
  constexpr int threads = 2;
  std::vector<std::unique_ptr<asio::io_context>> loops;
  // Sized before any coroutine starts, because each keeps a reference to its element.
  std::vector<Totals> totals(static_cast<std::size_t>(connections));
  auto started = Clock::now();
  auto until = started + std::chrono::seconds(seconds);
  for (int t = 0; t < threads; ++t) loops.push_back(std::make_unique<asio::io_context>(1));
  // Even accounts go to the first loop and odd ones to the second, so one thread alone touches
  // each Totals. The work must be spawned before run(), which returns at once on a loop that has
  // none.
  for (int u = 0; u < connections; ++u)
    asio::co_spawn(*loops[static_cast<std::size_t>(u % threads)],
                   connection(u, tokens[static_cast<std::size_t>(u)], service.port(), batch, until,
                              baseMs, totals[static_cast<std::size_t>(u)]),
                   [](std::exception_ptr e) {
                     // The exception leaves run() and then the thread, which terminates the
                     // program: a broken connection yields no figures instead of wrong ones.
                     if (e) std::rethrow_exception(e);
                   });
  std::vector<std::thread> runners;
  for (auto& loop : loops) runners.emplace_back([&loop] { loop->run(); });
  for (auto& r : runners) r.join();
  // Measured, not taken from the option, because the last requests run past the deadline.
  double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

  Totals all;
  for (auto& t : totals) {
    all.latenciesMs.insert(all.latenciesMs.end(), t.latenciesMs.begin(), t.latenciesMs.end());
    all.requests += t.requests;
    all.failures += t.failures;
    all.events += t.events;
    all.applied += t.applied;
    all.notApplied += t.notApplied;
    all.starts += t.starts;
    all.breaks += t.breaks;
    all.ends += t.ends;
  }
  std::sort(all.latenciesMs.begin(), all.latenciesMs.end());
  // Picks by index from the sorted list, rounded down: of 201 latencies, p50 is index 100 and p90
  // index 180.
  auto pct = [&](double p) {
    if (all.latenciesMs.empty()) return 0.0;
    return all
        .latenciesMs[static_cast<std::size_t>(p * static_cast<double>(all.latenciesMs.size() - 1))];
  };

  sqlite3* db = nullptr;
  // Opened read-only, after the last answer has come in and before the service is stopped. Whole
  // tables can be counted because the database is fresh and holds only this run's events.
  sqlite3_open_v2(service.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  long verdicts = count(db, "SELECT count(*) FROM verdicts");
  long sessions = count(db, "SELECT count(*) FROM sessions");
  long breaks = count(db, "SELECT count(*) FROM breaks");
  long ended = count(db, "SELECT count(*) FROM sessions WHERE ended_at IS NOT NULL");
  sqlite3_close(db);
  service.stop();

  std::printf("sync, %d events per request, %d connections, %.1f s\n", batch, connections, elapsed);
  std::printf(
      "  requests: %ld (%.0f per second), events: %ld (%.0f per second), failed requests: %ld\n",
      all.requests, static_cast<double>(all.requests) / elapsed, all.events,
      static_cast<double>(all.events) / elapsed, all.failures);
  std::printf("  latency ms: p50 %.1f, p90 %.1f, p99 %.1f, max %.1f\n", pct(0.50), pct(0.90),
              pct(0.99), all.latenciesMs.empty() ? 0.0 : all.latenciesMs.back());
  // Verdicts must match the events sent; sessions, breaks and ended sessions must match the
  // applied starts, breaks and ends. One batch of 500 on one account should leave 500 verdicts,
  // 125 sessions, 125 breaks and 125 ended sessions. A resume creates no row to compare, so it
  // shows only in the verdicts and in notApplied.
  bool sound = all.failures == 0 && all.notApplied == 0 && verdicts == all.events &&
               sessions == all.starts && breaks == all.breaks && ended == all.ends;
  std::printf(
      "  stored: %ld verdicts for %ld events, %ld sessions for %ld starts, %ld breaks for %ld, "
      "%ld ended for %ld ends: %s\n",
      verdicts, all.events, sessions, all.starts, breaks, all.breaks, ended, all.ends,
      sound ? "nothing lost or duplicated" : "MISMATCH");
  return sound ? 0 : 1;
}
