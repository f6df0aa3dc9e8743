// The client over real HTTP (libcurl, or WinHTTP on Windows) against the local tracking service on
// a free loopback port: the day's whole road, a real token expiry, and the failures a network can
// produce.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/api_client.h"
#include "client/errors.h"
#include "client/system_transport.h"
#include "client/testing/fake_token_store.h"
#include "client/testing/run_coroutine.h"
#include "core/instant.h"
#include "service/testing/service_process.h"

namespace zelk::client {
namespace {
namespace asio = boost::asio;
using service::testing::ServiceOptions;
using service::testing::ServiceProcess;
using testing::runCoroutine;

// The real transport, with every request's address noted.
class RecordingTransport final : public Transport {
 public:
  asio::awaitable<HttpResponse> send(HttpRequest request) override {
    // The address is copied before the request is moved on. Each exchange adds one entry, so
    // renewals and repeated calls show up in the counts.
    urls.push_back(request.url);
    co_return co_await real.send(std::move(request));
  }
  // Matching the end of the address leaves out the base URL, whose port differs from run to run.
  std::size_t countEnding(std::string_view path) const {
    return std::count_if(urls.begin(), urls.end(),
                         [&](const std::string& url) { return url.ends_with(path); });
  }
  SystemTransport real;
  std::vector<std::string> urls;
};

// The token store and the recording transport belong to the fixture, so clients made one after
// another share one sign-in and one list of requests.
class ServiceTest : public ::testing::Test {
 protected:
  // Must come before makeClient, which asks the running service for its address.
  void startService(ServiceOptions options = {}) {
    service = std::make_unique<ServiceProcess>(options);
    service->addUser("ann@example.test", "secret-pass", {.name = "Ann"});
  }
  // The client's callback counts lost sign-ins in this fixture, so a client must not outlive the
  // test.
  ApiClient makeClient(int timeoutMs = 15000) {
    return ApiClient(ClientOptions{
        service->baseUrl(), tokens, [this] { ++authLost; }, transport, timeoutMs, {}});
  }
  static std::string isoNow() {
    using namespace std::chrono;
    return core::formatInstant(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  }

  std::unique_ptr<ServiceProcess> service;
  std::shared_ptr<testing::FakeTokenStore> tokens = std::make_shared<testing::FakeTokenStore>();
  std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
  int authLost = 0;
};

TEST_F(ServiceTest, ADayFromSignInToCorrection) {
  startService();
  auto client = makeClient();
  runCoroutine(client.login("ann@example.test", "secret-pass"));
  ASSERT_TRUE(runCoroutine(client.hasSession()));

  Profile profile = runCoroutine(client.me());
  EXPECT_EQ(profile.name, "Ann");
  EXPECT_EQ(profile.email, "ann@example.test");
  EXPECT_EQ(profile.timezone, "UTC");
  EXPECT_EQ(runCoroutine(client.setTimezone("Europe/Berlin")).timezone, "Europe/Berlin");
  // Reading the profile again shows that the service stored the zone and did not merely echo it in
  // the answer to the change.
  EXPECT_EQ(runCoroutine(client.me()).timezone, "Europe/Berlin");

  DaySnapshot day = runCoroutine(client.today());
  EXPECT_EQ(day.status(), core::WorkStatus::NotStarted);
  EXPECT_FALSE(day.session());

  const std::string deviceId = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
  // The day starts a minute ago, which puts the start 60 s and the break 30 s in the past, both
  // before the send time given to sync.
  const auto startedMs = core::parseInstant(isoNow()).value() - 60'000;
  // The ids are fixed because both syncs below send this same list; an event keeps its id when it
  // is sent again.
  std::vector<SyncEvent> events{{"0d9a1c7e-1111-4a2b-8c3d-000000000001", core::PunchAction::Start,
                                 core::formatInstant(startedMs), false},
                                {"0d9a1c7e-1111-4a2b-8c3d-000000000002", core::PunchAction::Break,
                                 core::formatInstant(startedMs + 30'000), false}};
  SyncResponse synced = runCoroutine(client.sync(events, isoNow(), deviceId));
  ASSERT_EQ(synced.results.size(), 2u);
  EXPECT_FALSE(synced.results[0].isConflict());
  EXPECT_EQ(synced.snapshot.status(), core::WorkStatus::OnBreak);
  ASSERT_TRUE(synced.snapshot.session());
  EXPECT_EQ(synced.snapshot.session()->breaks.size(), 1u);

  // The same punches sent again, as after an answer that was lost, change nothing.
  SyncResponse again = runCoroutine(client.sync(events, isoNow(), deviceId));
  ASSERT_EQ(again.results.size(), 2u);
  EXPECT_FALSE(again.results[1].isConflict());
  EXPECT_EQ(again.snapshot.status(), core::WorkStatus::OnBreak);
  // The same session with still one break shows that the repeat opened neither a second session
  // nor a second break.
  EXPECT_EQ(again.snapshot.session()->id, synced.snapshot.session()->id);
  EXPECT_EQ(again.snapshot.session()->breaks.size(), 1u);

  HeartbeatResponse beat = runCoroutine(client.heartbeat(isoNow()));
  // The skew comes out as a field of its own and is taken out of the snapshot's JSON, so it does
  // not end up in a kept snapshot.
  EXPECT_TRUE(beat.skewMs.has_value());
  EXPECT_FALSE(beat.snapshot.json().contains("skewMs"));
  EXPECT_EQ(beat.snapshot.status(), core::WorkStatus::OnBreak);

  const auto& session = *again.snapshot.session();
  // The work date comes from the service's own answer, so the test need not work out which day it
  // is in Berlin. Using it as both ends shows that the range includes its last day.
  auto week = runCoroutine(client.sessions(session.workDate, session.workDate));
  ASSERT_EQ(week.size(), 1u);
  EXPECT_EQ(week[0].id, session.id);
  EXPECT_EQ(week[0].breaks.size(), 1u);

  // The correction moves the start five minutes before the recorded one, leaves the end open and
  // keeps the breaks as they were.
  CorrectionRequest correction{
      session.id,
      session.workDate.value(),
      {core::formatInstant(startedMs - 300'000), std::nullopt, session.breaks},
      "Started work offline on another device."};
  auto answer = boost::json::parse(runCoroutine(client.createCorrection(correction)));
  EXPECT_TRUE(answer.is_object()) << answer;

  runCoroutine(client.logout());
  EXPECT_FALSE(runCoroutine(client.hasSession()));
  // With the default token lifetime the whole day passes without a renewal.
  EXPECT_EQ(transport->countEnding("/auth/refresh"), 0u);
}

TEST_F(ServiceTest, AnExpiredAccessTokenIsRenewedOnceAndTheCallRepeated) {
  startService({.accessTtlSeconds = 1});
  auto client = makeClient();
  runCoroutine(client.login("ann@example.test", "secret-pass"));
  // Copied now, because the renewal replaces the record in the store.
  const std::string firstRefresh = tokens->record->refreshToken();
  // Well past the one-second lifetime, so the next call goes out with an expired token.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));

  EXPECT_EQ(runCoroutine(client.today()).status(), core::WorkStatus::NotStarted);
  EXPECT_EQ(transport->countEnding("/auth/refresh"), 1u);
  // Two requests: the one refused for the expired token and its repeat after the renewal.
  EXPECT_EQ(transport->countEnding("/time/today"), 2u);
  EXPECT_NE(tokens->record->refreshToken(), firstRefresh) << "the renewal answer replaced it";
  EXPECT_EQ(authLost, 0);
}

TEST_F(ServiceTest, HeadersLaterThanTheTimeOutAndDroppedConnectionsAreNetworkErrors) {
  startService({.faults = true});
  // Signing in goes through a client of its own with the default time-out, so the short limit
  // applies only to the calls under test. The shared store hands the tokens on.
  runCoroutine(makeClient().login("ann@example.test", "secret-pass"));
  auto client = makeClient(1000);

  // The answer is held back for 5000 ms against a time-out of 1000 ms.
  service->scriptFault(R"({"path":"/api/v1/time/today","fault":"delay","delayMs":5000})");
  try {
    runCoroutine(client.today());
    FAIL() << "expected NetworkError";
  } catch (const NetworkError& error) {
    // The message is the same fixed sentence for the user; the transport's own description is kept
    // in cause().
    EXPECT_STREQ(error.what(), "Cannot reach the server.");
    EXPECT_FALSE(error.cause().empty());
  }

  service->scriptFault(R"({"path":"/api/v1/time/today","fault":"drop"})");
  EXPECT_THROW(runCoroutine(client.today()), NetworkError);

  // With the faults used up the same client works again.
  EXPECT_EQ(runCoroutine(client.today()).status(), core::WorkStatus::NotStarted);

  service->stop();
  EXPECT_THROW(runCoroutine(client.today()), NetworkError) << "nothing listening";
  // Losing the tokens here would sign the user out whenever the network is down.
  EXPECT_TRUE(tokens->record) << "network failures leave the tokens alone";
}

// A minimal HTTP peer on loopback that gives one fixed answer to every request: the status
// line and headers, then, after `bodyDelay`, the body; the connection is then held open for
// `holdOpen`.
class CannedServer {
 public:
  // Port 0 lets the system pick a free one. The acceptor is already listening when the constructor
  // returns, so a client may connect before the thread reaches accept.
  explicit CannedServer(std::string head, std::string body = {},
                        std::chrono::milliseconds bodyDelay = {},
                        std::chrono::milliseconds holdOpen = {})
      : answer_(std::move(head)),
        body_(std::move(body)),
        bodyDelay_(bodyDelay),
        holdOpen_(holdOpen),
        acceptor_(context_, {asio::ip::address_v4::loopback(), 0}) {
    // Connections are served one after another. Read and write errors are ignored, so a client
    // that hangs up early does not end the loop.
    thread_ = std::thread([this] {
      for (;;) {
        // Made anew in each pass; its destruction at the end of the pass closes the connection.
        asio::ip::tcp::socket socket(context_);
        boost::system::error_code error;
        acceptor_.accept(socket, error);
        if (error || stopping_) return;
        std::string request;
        // Reads until the blank line after the headers; the request is otherwise not looked at.
        asio::read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n", error);
        asio::write(socket, asio::buffer(answer_), error);
        std::this_thread::sleep_for(bodyDelay_);
        asio::write(socket, asio::buffer(body_), error);
        std::unique_lock lock(mutex_);
        // With a zero hold this returns at once. The predicate lets the destructor cut a long hold
        // short.
        released_.wait_for(lock, holdOpen_, [this] { return stopping_.load(); });
      }
    });
  }
  // Stopping has to reach the thread in either place where it can block: the hold, woken by the
  // notification, and accept, woken by a connection. A body delay is slept out first.
  ~CannedServer() {
    {
      // Setting the flag under the mutex keeps the notification from falling between the thread's
      // check of the flag and its wait, where it would be missed.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    // A blocked accept does not see the flag, so a throwaway connection makes it return.
    asio::ip::tcp::socket poke(context_);
    boost::system::error_code ignored;
    poke.connect(acceptor_.local_endpoint(), ignored);
    // The thread uses the other members, so it must have ended before they are destroyed.
    thread_.join();
  }
  std::string baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }

 private:
  std::string answer_;
  std::string body_;
  std::chrono::milliseconds bodyDelay_;
  std::chrono::milliseconds holdOpen_;
  asio::io_context context_;
  asio::ip::tcp::acceptor acceptor_;
  // Atomic because the accept loop reads it without holding the mutex.
  std::atomic<bool> stopping_ = false;
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread thread_;
};

TEST(SystemTransportAnswers, A503WithAnEmptyBodyIsAnApiErrorWithTheReasonText) {
  CannedServer server(
      "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  auto tokens = std::make_shared<testing::FakeTokenStore>(TokenPair::make("a", "r-0123456789"));
  ApiClient client(ClientOptions{server.baseUrl(), tokens, {}, nullptr, 15000, {}});
  try {
    runCoroutine(client.today());
    FAIL() << "expected ApiError";
  } catch (const ApiError& error) {
    EXPECT_EQ(error.status(), 503);
    // With no body to supply a code or message, the code is built from the status and the message
    // comes from the status line.
    EXPECT_EQ(error.code(), "HTTP_503");
    EXPECT_EQ(error.message(), "Service Unavailable");
    EXPECT_TRUE(error.body().is_null());
  }
}

TEST(SystemTransportAnswers, TheTimeOutEndsWhenTheHeadersHaveArrived) {
  const std::string body =
      R"({"status":"working","session":null,"serverNow":"2024-03-04T09:05:00.000Z"})";
  // The headers go out at once and the body 1200 ms later, three times the client's 400 ms
  // time-out, so the call succeeds only if the body is not counted against it.
  CannedServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n",
                      body, std::chrono::milliseconds(1200));
  auto tokens = std::make_shared<testing::FakeTokenStore>(TokenPair::make("a", "r-0123456789"));
  ApiClient client(ClientOptions{server.baseUrl(), tokens, {}, nullptr, 400, {}});
  EXPECT_EQ(runCoroutine(client.today()).status(), core::WorkStatus::Working)
      << "a body slower than the time-out is still read";
}

TEST(SystemTransportAnswers, ABodyThatStopsArrivingIsANetworkError) {
  // Headers at once and a promise of more body than ever comes: without a stall limit the
  // call, and every flush joined to it, would wait for good.
  CannedServer server(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n",
      R"({"status":)", std::chrono::milliseconds(0), std::chrono::minutes(10));
  auto tokens = std::make_shared<testing::FakeTokenStore>(TokenPair::make("a", "r-0123456789"));
  // The 15 s time-out stops counting once the headers are in, so it cannot end this call. The
  // transport's one-second stall limit does, long before the server's ten-minute hold is over.
  ApiClient client(ClientOptions{server.baseUrl(),
                                 tokens,
                                 {},
                                 std::make_shared<SystemTransport>(std::chrono::seconds(1)),
                                 15000,
                                 {}});
  EXPECT_THROW(runCoroutine(client.today()), NetworkError);
}

TEST(SystemTransportAnswers, ABodyOverTheLimitIsANetworkErrorAndOneBelowItIsRead) {
  const std::string day =
      R"({"status":"working","session":null,"serverNow":"2024-03-04T09:05:00.000Z","pad":")";
  // Pads the day to exactly the size asked for: the opening, the filler and the two closing
  // characters. The size must be at least the opening plus two, or the unsigned subtraction wraps
  // round.
  auto answer = [&](std::size_t bytes) {
    return day + std::string(bytes - day.size() - 2, 'x') + "\"}";
  };
  struct Case {
    const char* name;
    std::size_t bytes;
    bool announced;  // Content-Length, or a body that runs until the connection closes
    bool read;
  };
  // The limit is 4 << 20 = 4194304 bytes: one byte more is refused, exactly that many are read. An
  // announced length can be refused from the headers; without one the excess shows only while the
  // body is being read.
  const Case cases[] = {
      {"announced as too long", maxAnswerBodyBytes + 1, true, false},
      {"too long, no length announced", maxAnswerBodyBytes + 1, false, false},
      {"just within the limit", maxAnswerBodyBytes, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = answer(c.bytes);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (c.announced) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // With no length announced, the body ends where the connection closes, which the server does
    // right after writing because no hold is given.
    CannedServer server(head + "\r\n", body);
    auto tokens = std::make_shared<testing::FakeTokenStore>(TokenPair::make("a", "r-0123456789"));
    ApiClient client(ClientOptions{server.baseUrl(), tokens, {}, nullptr, 15000, {}});
    if (c.read) {
      EXPECT_EQ(runCoroutine(client.today()).status(), core::WorkStatus::Working);
    } else {
      try {
        runCoroutine(client.today());
        ADD_FAILURE() << "a body over the limit was taken in";
      } catch (const NetworkError& error) {
        // Checking the cause tells the size limit apart from any other network failure, which
        // would also arrive as a NetworkError.
        EXPECT_NE(error.cause().find("longer than"), std::string::npos) << error.cause();
      }
    }
  }
}

}  // namespace
}  // namespace zelk::client
