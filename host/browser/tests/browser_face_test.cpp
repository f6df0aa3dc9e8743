// The browser face over real loopback: what it serves, and whom it refuses.
#include "host/browser/browser_face.h"
#include "host/common/content_security_policy.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace zelk::host::browser {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

// Answers every page message with "echo:" and the message, to every page.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;

  void add(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    changed.notify_all();
  }
  bool waitFor(const std::string& event) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] {
      return std::find(events.begin(), events.end(), event) != events.end();
    });
  }
};

class EchoEngine final : public EngineSession {
 public:
  EchoEngine(EngineContext& context, Recorder& recorder) : pages_(context.pages), recorder_(recorder) {}
  void pageConnected(PageId id) override { recorder_.add("connected " + std::to_string(id)); }
  void pageMessage(PageId id, std::string_view json) override {
    recorder_.add("message " + std::to_string(id) + " " + std::string(json));
    if (json == "flood") {
      // Far more than a page that stopped reading may leave waiting.
      for (int i = 0; i < 400; ++i) pages_.sendTo(id, std::string(64 * 1024, 'x'));
      return;
    }
    pages_.sendToAll("echo:" + std::string(json));
  }
  void pageDisconnected(PageId id) override { recorder_.add("gone " + std::to_string(id)); }

 private:
  PageSink& pages_;
  Recorder& recorder_;
};

class BrowserFaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    face_ = std::make_unique<BrowserFace>(BrowserFace::Options{}, [this](EngineContext& context) {
      return std::make_unique<EchoEngine>(context, recorder_);
    });
    face_->listen();
    port_ = face_->port();
    host_ = "127.0.0.1:" + std::to_string(port_);
    server_ = std::thread([this] { face_->run(); });
  }

  void TearDown() override {
    face_->stop();
    server_.join();
  }

  tcp::socket connect() {
    tcp::socket socket(io_);
    socket.connect({asio::ip::make_address("127.0.0.1"), port_});
    return socket;
  }

  http::response<http::string_body> request(http::verb verb, std::string target,
                                            std::string host = "") {
    beast::tcp_stream stream(connect());
    http::request<http::empty_body> req{verb, target, 11};
    req.set(http::field::host, host.empty() ? host_ : host);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.skip(verb == http::verb::head);
    http::read(stream, buffer, parser);
    return parser.release();
  }

  struct Handshake {
    std::string host, origin, target;
  };

  // The status the server answered the upgrade with, and the socket when it was accepted.
  std::pair<unsigned, std::unique_ptr<websocket::stream<tcp::socket>>> open(const Handshake& h) {
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(connect());
    ws->set_option(websocket::stream_base::decorator([origin = h.origin](websocket::request_type& req) {
      if (!origin.empty()) req.set(http::field::origin, origin);
    }));
    websocket::response_type res;
    beast::error_code ec;
    ws->handshake(res, h.host, h.target, ec);
    if (ec) ws.reset();
    return {res.result_int(), std::move(ws)};
  }

  Handshake good() {
    return {host_, "http://" + host_, "/ws?k=" + face_->key()};
  }

  static std::string read(websocket::stream<tcp::socket>& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }

  asio::io_context io_;
  Recorder recorder_;
  std::unique_ptr<BrowserFace> face_;
  std::uint16_t port_ = 0;
  std::string host_;
  std::thread server_;
};

TEST_F(BrowserFaceTest, TheKeyIsFreshAndThePageAddressCarriesIt) {
  EXPECT_TRUE(std::regex_match(face_->key(), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(face_->pageAddress(), "http://" + host_ + "/?k=" + face_->key());
  BrowserFace other({}, [](EngineContext&) { return std::unique_ptr<EngineSession>(); });
  EXPECT_NE(other.key(), face_->key());
}

TEST_F(BrowserFaceTest, RefusesSocketsWithoutTheKeyOrFromAnotherOriginOrHost) {
  std::string key = face_->key();
  std::string port = std::to_string(port_);
  struct Case {
    std::string name;
    Handshake handshake;
  };
  std::vector<Case> cases{
      {"no key", {host_, "http://" + host_, "/ws"}},
      {"empty key", {host_, "http://" + host_, "/ws?k="}},
      {"wrong key", {host_, "http://" + host_, "/ws?k=" + std::string(32, '0')}},
      {"key cut short", {host_, "http://" + host_, "/ws?k=" + key.substr(0, 31)}},
      {"key twice", {host_, "http://" + host_, "/ws?k=" + key + "&k=" + key}},
      {"key on another path", {host_, "http://" + host_, "/?k=" + key}},
      {"no origin", {host_, "", "/ws?k=" + key}},
      {"foreign origin", {host_, "http://evil.example", "/ws?k=" + key}},
      {"https origin", {host_, "https://" + host_, "/ws?k=" + key}},
      {"other loopback name as origin", {host_, "http://localhost:" + port, "/ws?k=" + key}},
      {"foreign host", {"evil.example:" + port, "http://evil.example:" + port, "/ws?k=" + key}},
      {"other port", {"127.0.0.1:1", "http://127.0.0.1:1", "/ws?k=" + key}},
  };
  for (const auto& c : cases) {
    auto [status, ws] = open(c.handshake);
    EXPECT_EQ(status, 403u) << c.name;
    EXPECT_EQ(ws, nullptr) << c.name;
  }
  for (const auto& accepted : {good(), Handshake{"localhost:" + port, "http://localhost:" + port, "/ws?k=" + key}}) {
    auto [status, ws] = open(accepted);
    EXPECT_EQ(status, 101u) << accepted.host;
    EXPECT_NE(ws, nullptr) << accepted.host;
  }
}

TEST_F(BrowserFaceTest, EveryOpenPageGetsWhatTheEngineSends) {
  auto [status1, first] = open(good());
  auto [status2, second] = open(good());
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(recorder_.waitFor("connected 1"));
  ASSERT_TRUE(recorder_.waitFor("connected 2"));

  first->write(asio::buffer(std::string(R"({"type":"hello"})")));
  EXPECT_TRUE(recorder_.waitFor(R"(message 1 {"type":"hello"})"));
  EXPECT_EQ(read(*first), R"(echo:{"type":"hello"})");
  EXPECT_EQ(read(*second), R"(echo:{"type":"hello"})");

  first->close(websocket::close_code::normal);
  EXPECT_TRUE(recorder_.waitFor("gone 1"));
  second->write(asio::buffer(std::string("two")));
  EXPECT_EQ(read(*second), "echo:two");
}

TEST_F(BrowserFaceTest, StoppingSaysGoodbyeToOpenPages) {
  auto [status, page] = open(good());
  ASSERT_TRUE(page);
  ASSERT_TRUE(recorder_.waitFor("connected 1"));
  face_->stop();
  beast::flat_buffer buffer;
  beast::error_code ec;
  page->read(buffer, ec);
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(page->reason().code, websocket::close_code::going_away);
}

TEST_F(BrowserFaceTest, ServesTheBuiltInFilesUnderThePolicy) {
  std::string policy = contentSecurityPolicy({"ws://127.0.0.1:" + std::to_string(port_),
                                              "ws://localhost:" + std::to_string(port_)});
  auto page = request(http::verb::get, "/?k=" + face_->key());
  ASSERT_EQ(page.result(), http::status::ok);
  EXPECT_EQ(page[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ(page["Content-Security-Policy"], policy);
  EXPECT_EQ(page["X-Content-Type-Options"], "nosniff");
  EXPECT_EQ(page["Referrer-Policy"], "no-referrer");
  EXPECT_EQ(page[http::field::cache_control], "no-cache");
  EXPECT_TRUE(page.body().starts_with("<!doctype html>"));

  std::smatch script;
  ASSERT_TRUE(std::regex_search(page.body(), script, std::regex(R"re(src="(/main-[A-Z0-9]+\.js)")re")));
  auto bundle = request(http::verb::get, script[1]);
  EXPECT_EQ(bundle.result(), http::status::ok);
  EXPECT_EQ(bundle[http::field::content_type], "text/javascript; charset=utf-8");
  EXPECT_EQ(bundle[http::field::cache_control], "public, max-age=31536000, immutable");
  EXPECT_EQ(bundle["Content-Security-Policy"], policy);

  auto head = request(http::verb::head, "/index.html");
  EXPECT_EQ(head.result(), http::status::ok);
  EXPECT_EQ(head[http::field::content_length], std::to_string(page.body().size()));
  EXPECT_TRUE(head.body().empty());

  struct Case {
    std::string name;
    http::verb verb;
    std::string target, host;
    http::status status;
  };
  for (const auto& c : std::vector<Case>{
           {"missing file", http::verb::get, "/missing.js", "", http::status::not_found},
           {"path outside the table", http::verb::get, "/../index.html", "", http::status::not_found},
           {"socket path without upgrade", http::verb::get, "/ws?k=" + face_->key(), "", http::status::not_found},
           {"post", http::verb::post, "/index.html", "", http::status::method_not_allowed},
           {"foreign host", http::verb::get, "/", "evil.example:" + std::to_string(port_), http::status::forbidden},
           {"no port in host", http::verb::get, "/", "127.0.0.1", http::status::forbidden},
       }) {
    auto res = request(c.verb, c.target, c.host);
    EXPECT_EQ(res.result(), c.status) << c.name;
    EXPECT_EQ(res["Content-Security-Policy"], policy) << c.name;
    EXPECT_EQ(res["X-Content-Type-Options"], "nosniff") << c.name;
  }
}

TEST_F(BrowserFaceTest, APageThatStopsReadingIsDroppedInsteadOfQueuedFor) {
  auto [status, page] = open(good());
  ASSERT_TRUE(page);
  page->write(asio::buffer(std::string("flood")));
  // Never read: the server may not hold all 25 MiB for it.
  EXPECT_TRUE(recorder_.waitFor("gone 1"));
  auto [again, next] = open(good());
  EXPECT_NE(next, nullptr) << "the page may come back";
}

// Whether `socket` has something to read (or has been closed) within `ms`.
bool readableWithin(tcp::socket& socket, int ms) {
  pollfd watch{socket.native_handle(), POLLIN, 0};
  return poll(&watch, 1, ms) == 1;
}

std::string rawGet(const std::string& host) {
  return "GET /index.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

TEST(BrowserFaceLimits, ConnectionsBeyondTheCapWaitUntilOneEnds) {
  Recorder recorder;
  BrowserFace face({.maxConnections = 2}, [&](EngineContext& context) {
    return std::make_unique<EchoEngine>(context, recorder);
  });
  face.listen();
  std::thread server([&] { face.run(); });
  const std::string host = "127.0.0.1:" + std::to_string(face.port());
  asio::io_context io;
  auto connect = [&] {
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), face.port()});
    asio::write(socket, asio::buffer(rawGet(host)));
    return socket;
  };

  std::vector<tcp::socket> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(connect());
    EXPECT_TRUE(readableWithin(held.back(), 5000)) << "answered within the cap";
  }
  tcp::socket waiting = connect();
  EXPECT_FALSE(readableWithin(waiting, 300)) << "a third is not served while two are open";
  held.front().close();
  EXPECT_TRUE(readableWithin(waiting, 5000)) << "served once one has ended";

  face.stop();
  server.join();
}

// CPU seconds the process has used so far.
double cpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);  // utime and stime
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(BrowserFaceLimits, RunningOutOfDescriptorsPausesAcceptingInsteadOfSpinning) {
  int portPipe[2];
  ASSERT_EQ(pipe(portPipe), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // As under `ulimit -n 40`: far fewer descriptors than the connection cap.
    rlimit few{40, 40};
    setrlimit(RLIMIT_NOFILE, &few);
    Recorder recorder;
    BrowserFace face({}, [&](EngineContext& context) {
      return std::make_unique<EchoEngine>(context, recorder);
    });
    face.listen();
    const std::uint16_t port = face.port();
    if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(2);
    face.run();
    _exit(0);
  }
  close(portPipe[1]);
  std::uint16_t port = 0;
  ASSERT_EQ(read(portPipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  close(portPipe[0]);

  asio::io_context io;
  std::vector<tcp::socket> crowd;
  for (int i = 0; i < 60; ++i) {
    crowd.emplace_back(io);
    crowd.back().connect({asio::ip::make_address("127.0.0.1"), port});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double before = cpuSecondsOf(child);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(cpuSecondsOf(child) - before, 0.2) << "CPU seconds in one second without descriptors";

  crowd.clear();  // the connections end, and descriptors come free
  tcp::socket late(io);
  late.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(late, asio::buffer(rawGet("127.0.0.1:" + std::to_string(port))));
  EXPECT_TRUE(readableWithin(late, 5000)) << "answers again once descriptors are free";

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(BrowserFaceEngine, AnEngineThatThrowsEndsTheFaceWithItsError) {
  BrowserFace face({}, [](EngineContext&) -> std::unique_ptr<EngineSession> {
    throw std::runtime_error("no store");
  });
  face.listen();
  EXPECT_THROW(
      {
        try {
          face.run();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "no store");
          throw;
        }
      },
      std::runtime_error);
}

// The program prints its address between listen() and run(); a stop asked for at once must
// end it cleanly rather than kill it.
TEST(BrowserFaceSignals, ATerminationBetweenListenAndRunStopsTheFaceCleanly) {
  Recorder recorder;
  BrowserFace face({.stopOnSignals = true}, [&](EngineContext& context) {
    return std::make_unique<EchoEngine>(context, recorder);
  });
  face.listen();
  std::raise(SIGTERM);
  face.run();  // returns: the signal was taken as a request to stop
}

TEST(BrowserFaceListen, RefusesAddressesOffTheLoopback) {
  BrowserFace face({.address = "0.0.0.0"}, [](EngineContext&) { return std::unique_ptr<EngineSession>(); });
  EXPECT_THROW(face.listen(), std::invalid_argument);
}

}  // namespace
}  // namespace zelk::host::browser
