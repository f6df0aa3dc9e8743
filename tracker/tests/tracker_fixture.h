/*
 * Gives a test a whole tracker that runs without real time or a real network. A call goes through
 * the ApiClient to the fake transport and on to ScriptedService, which answers from its fields; it
 * does not work out the day from the punches it receives, so a test sets the status and session it
 * wants returned. Operations run on an io_context that moves inside settle(), which run(), spawn()
 * and wait() call. Set up the service, store and tokens first, then call make() or signedIn();
 * state() needs a tracker to exist.
 */
#pragma once
// A tracker over fakes: a clock and timers that move only when the test says so, a scripted
// service behind the real ApiClient, and an in-memory LocalStore.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/api_client.h"
#include "client/testing/fake_token_store.h"
#include "client/testing/fake_transport.h"
#include "core/instant.h"
#include "engine/testing/fake_time.h"
#include "tracker/memory_local_store.h"
#include "tracker/outbox.h"
#include "tracker/tracker.h"

namespace zelk::tracker::testing {

namespace json = boost::json;
using client::HttpRequest;
using client::HttpResponse;
using client::testing::FakeTransport;

// The text must be a valid instant, because the parse result is used unchecked.
inline core::EpochMs at(const char* instant) {
  return *core::parseInstant(instant);
}

// Without endedAt the session is open and the member is written as null. workDate is not derived
// from startedAt, so a session on another day has to pass its own.
inline json::object sessionJson(std::string id, std::string startedAt,
                                std::optional<std::string> endedAt = std::nullopt,
                                json::array breaks = {}, std::string workDate = "2024-03-04") {
  return {{"id", id},
          {"workDate", workDate},
          {"startedAt", startedAt},
          {"endedAt", endedAt ? json::value(*endedAt) : json::value(nullptr)},
          {"breaks", std::move(breaks)}};
}

// The service's side: answers every endpoint the tracker uses from a few fields a test sets.
struct ScriptedService {
  // Not owned, and needed by snapshot(); the TrackerTest constructor sets it.
  engine::testing::FakeClock* clock = nullptr;
  bool offline = false;                 // every request fails to connect
  std::int64_t serverAheadMs = 0;       // service clock minus device clock
  std::string status = "not_started";   // today's status
  std::optional<json::object> session;  // today's session
  json::object profile{{"name", "Ann"},
                       {"email", "ann@example.com"},
                       {"timezone", "Europe/Berlin"},
                       {"settings", json::object{{"workdayStart", "09:00"},
                                                 {"workdayEnd", "17:00"},
                                                 {"workDays", json::array{1, 2, 3, 4, 5}},
                                                 {"dailyTargetMin", 480},
                                                 {"weeklyTargetMin", 2400}}}};
  json::array weekSessions;
  std::set<std::string> conflictTypes;  // event types answered "conflict"
  // Event types settled without being applied ("ignored"), with the code given.
  std::map<std::string, std::string> refusedTypes;
  // Status answers by path: path -> (status, count); -1 count for every request.
  std::map<std::string, std::pair<int, int>> failures;
  std::vector<json::object> syncBodies;    // every sync request received
  std::function<void()> onSync;            // runs before a sync is answered
  std::set<std::string> unreachablePaths;  // requests to these fail to connect

  // Built anew for each answer, so serverNow follows the fake clock: at 09:00:00 with
  // serverAheadMs 5000 it reads 09:00:05.
  json::object snapshot() const {
    return {{"status", status},
            {"session", session ? json::value(*session) : json::value(nullptr)},
            {"serverNow", core::formatInstant(clock->now() + serverAheadMs)}};
  }

  // The checks run from the outside in: no connection at all, then an unreachable path, then a
  // scripted status, then the endpoint. A sync stopped by one of the first three is not recorded
  // in syncBodies and does not call onSync.
  HttpResponse operator()(const HttpRequest& request) {
    if (offline) throw client::TransportError("connection refused");
    std::string path = request.url.substr(request.url.find("/api/v1"));
    path = path.substr(0, path.find('?'));
    if (unreachablePaths.count(path)) throw client::TransportError("connection reset");
    // A count of 2 fails two requests and lets the third through, as it has dropped to 0 by then.
    // A count of -1 is not decremented, so it keeps failing.
    if (auto failure = failures.find(path);
        failure != failures.end() && failure->second.second != 0) {
      if (failure->second.second > 0) --failure->second.second;
      return FakeTransport::answer(failure->second.first,
                                   R"({"error":{"code":"SCRIPTED","message":"Scripted failure )" +
                                       std::to_string(failure->second.first) + R"("}})");
    }
    auto ok = [](const json::value& body) {
      return FakeTransport::answer(200, json::serialize(body));
    };
    if (path == "/api/v1/auth/login")
      return ok(
          json::object{{"accessToken", "access-token-1"}, {"refreshToken", "refresh-token-1"}});
    if (path == "/api/v1/auth/refresh")
      return ok(
          json::object{{"accessToken", "access-token-2"}, {"refreshToken", "refresh-token-2"}});
    if (path == "/api/v1/auth/logout") return FakeTransport::answer(204);
    if (path == "/api/v1/me") return ok(profile);
    if (path == "/api/v1/me/settings") {
      profile["timezone"] = json::parse(request.body).at("timezone");
      return ok(profile);
    }
    if (path == "/api/v1/time/today") return ok(snapshot());
    if (path == "/api/v1/time/heartbeat") {
      json::object answer = snapshot();
      answer["skewMs"] = 12;
      return ok(answer);
    }
    if (path == "/api/v1/time/sessions") return ok(json::object{{"sessions", weekSessions}});
    if (path == "/api/v1/corrections") return FakeTransport::answer(201, R"({"id":"c-1"})");
    if (path == "/api/v1/time/sync") {
      json::object body = json::parse(request.body).as_object();
      syncBodies.push_back(body);
      // Runs after the body is recorded but before results and snapshot are built, so what it
      // changes in the service already shows in this same answer.
      if (onSync) onSync();
      json::array results;
      for (const auto& event : body.at("events").as_array()) {
        const auto& object = event.as_object();
        const std::string type(object.at("type").as_string());
        // Conflict wins when a type is in both collections: the result is then "conflict" with the
        // conflict code, and the refusal code is left out. An applied event has no code.
        bool conflict = conflictTypes.count(type) > 0;
        auto refused = refusedTypes.find(type);
        json::object result{{"clientEventId", object.at("clientEventId")},
                            {"result", conflict                        ? "conflict"
                                       : refused != refusedTypes.end() ? "ignored"
                                                                       : "applied"}};
        if (conflict) result["code"] = "SESSION_OPEN_ELSEWHERE";
        if (!conflict && refused != refusedTypes.end()) result["code"] = refused->second;
        results.push_back(std::move(result));
      }
      return ok(json::object{{"results", std::move(results)}, {"snapshot", snapshot()}});
    }
    return FakeTransport::answer(404, R"({"error":{"code":"NOT_FOUND","message":"Not found"}})");
  }
};

class TrackerTest : public ::testing::Test {
 public:
  // Starts 2024-03-04 (a Monday) at 09:00 UTC unless a test moves the clock first.
  TrackerTest() { service.clock = &clock; }
  ~TrackerTest() override {
    // Answers still held back arrive, and coroutine frames still waiting go before the
    // tracker they point into.
    transport->release();
    settle();
    context.reset();
  }

  // Makes the tracker; tests adjust `deps`, the store or the tokens first.
  Tracker& make() {
    // These fields are set again on each call, so a value a test gave them in deps is lost;
    // deviceId, deviceTimezone and accountStore are kept.
    deps.store = outboxStore;
    deps.now = clock.clock();
    deps.uuid = [this] { return uuids(); };
    deps.sleep = [this](std::chrono::milliseconds delay) {
      retryDelays.push_back(delay.count());
      return timers.sleep(delay);
    };
    client::ClientOptions options;
    options.baseUrl = "http://127.0.0.1:4000";
    options.tokens = tokens;
    options.fetch = transport;
    options.onAuthLost = [this] {
      ++authLostCalls;
      // The client exists before its tracker, and a test may have reset the tracker, so there may
      // be none to tell.
      if (tracker) tracker->authLost();
    };
    deps.client = std::make_shared<client::ApiClient>(std::move(options));
    tracker = std::make_unique<Tracker>(context->get_executor(), deps);
    return *tracker;
  }

  Tracker& signedIn() {
    // Puts the tokens in place directly, so no login request is made; the boot then finds them as
    // after an earlier sign-in.
    tokens->record = client::TokenPair::make("access-token-1", "refresh-token-1");
    make();
    run(tracker->boot());
    return *tracker;
  }

  // Runs every handler that is ready, again and again, until nothing is left to do now.
  void settle() {
    // poll() leaves the context stopped once it runs out of work, hence the restart before each
    // one. The loop ends after two empty polls in a row: counts of 3, 0, 0 take three passes. Fake
    // time is not moved here.
    for (int idle = 0; idle < 2;) {
      context->restart();
      idle = context->poll() == 0 ? idle + 1 : 0;
    }
  }

  template <class T>
  T run(boost::asio::awaitable<T> operation) {
    auto future = boost::asio::co_spawn(*context, std::move(operation), boost::asio::use_future);
    settle();
    // An operation that waits on a timer or a held answer would block get() for good on this
    // single thread, so it is reported as an error; use spawn() for those. get() rethrows what the
    // operation threw, which lets tests expect exceptions.
    if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      throw std::runtime_error("the operation is still waiting");
    return future.get();
  }

  std::future<void> spawn(boost::asio::awaitable<void> operation) {
    // Returns once the operation has finished or can go no further for now. Its exceptions stay in
    // the future until get(), which must not be called before the operation is through.
    auto future = boost::asio::co_spawn(*context, std::move(operation), boost::asio::use_future);
    settle();
    return future;
  }

  // Moves time on in whole seconds, letting whatever a timer started run to its end.
  void wait(std::int64_t ms) {
    // wait(2500) moves 1000, 1000 and then 500 ms. Settling after each step lets a timer that was
    // set during one step fire in a later one.
    for (std::int64_t step = 0; step < ms; step += 1000) {
      timers.advance(std::min<std::int64_t>(1000, ms - step));
      settle();
    }
  }

  std::vector<HttpRequest> requestsTo(const std::string& path) const {
    return transport->requestsTo(path);
  }
  const TrackerState& state() const { return *tracker->state(); }

  engine::testing::FakeClock clock{at("2024-03-04T09:00:00Z")};
  // Built from clock, so it has to stay declared after it.
  engine::testing::FakeSleep timers{clock, [this] { settle(); }};
  engine::testing::SequenceUuid uuids;
  ScriptedService service;
  // Calls the service member itself, not a copy, so a field changed by a test counts from the next
  // request answered.
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>(
      [this](const HttpRequest& request) { return service(request); });
  std::shared_ptr<client::testing::FakeTokenStore> tokens =
      std::make_shared<client::testing::FakeTokenStore>();
  // Declared before outboxStore and deps, whose initial values use it. It outlives single
  // trackers, which is how a restart finds its data.
  std::shared_ptr<MemoryLocalStore> local = std::make_shared<MemoryLocalStore>();
  std::shared_ptr<OutboxStore> outboxStore = std::make_shared<OutboxStore>(*local);
  // The delays in milliseconds that trackers from make() asked to sleep, in order.
  std::vector<std::int64_t> retryDelays;
  int authLostCalls = 0;
  TrackerDeps deps{.deviceId = "d0000000-0000-4000-8000-000000000000",
                   .deviceTimezone = "Europe/Berlin",
                   .accountStore = local};
  std::unique_ptr<Tracker> tracker;
  // Optional so that the destructor can drop it, and the coroutine frames it holds, while the
  // other members are still alive.
  std::optional<boost::asio::io_context> context{std::in_place};
};

}  // namespace zelk::tracker::testing
