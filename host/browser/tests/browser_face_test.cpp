// The browser face over real loopback: what it serves, and whom it refuses.
#include "host/browser/browser_face.h"
#include "host/common/content_security_policy.h"

#include <gtest/gtest.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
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
  EchoEngine(EngineContext& context, Recorder& recorder)
      : pages_(context.pages), recorder_(recorder) {}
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
                                            std::string host = "", std::string cookie = "") {
    beast::tcp_stream stream(connect());
    http::request<http::empty_body> req{verb, target, 11};
    req.set(http::field::host, host.empty() ? host_ : host);
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.skip(verb == http::verb::head);
    http::read(stream, buffer, parser);
    return parser.release();
  }

  // The session cookie ("name=value") that the first load with the printed key sets.
  const std::string& session() {
    if (session_.empty()) {
      auto res = request(http::verb::get, "/?k=" + face_->key());
      std::string set = res[http::field::set_cookie];
      session_ = set.substr(0, set.find(';'));
    }
    return session_;
  }

  struct Handshake {
    std::string host, origin, target, cookie;
  };

  // The status the server answered the upgrade with, and the socket when it was accepted.
  std::pair<unsigned, std::unique_ptr<websocket::stream<tcp::socket>>> open(const Handshake& h) {
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(connect());
    ws->set_option(websocket::stream_base::decorator([h](websocket::request_type& req) {
      if (!h.origin.empty()) req.set(http::field::origin, h.origin);
      if (!h.cookie.empty()) req.set(http::field::cookie, h.cookie);
    }));
    websocket::response_type res;
    beast::error_code ec;
    ws->handshake(res, h.host, h.target, ec);
    if (ec) ws.reset();
    return {res.result_int(), std::move(ws)};
  }

  Handshake good() { return {host_, "http://" + host_, "/ws", session()}; }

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
  std::string session_;
  std::thread server_;
};

TEST_F(BrowserFaceTest, TheKeyIsFreshAndThePageAddressCarriesIt) {
  EXPECT_TRUE(std::regex_match(face_->key(), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(face_->pageAddress(), "http://" + host_ + "/?k=" + face_->key());
  BrowserFace other({}, [](EngineContext&) { return std::unique_ptr<EngineSession>(); });
  EXPECT_NE(other.key(), face_->key());
}

TEST_F(BrowserFaceTest, TheKeyOpensOnePageLoadWhoseCookieThenLetsTheSocketIn) {
  const std::string key = face_->key();
  auto first = request(http::verb::get, "/?k=" + key + "&view=working&autostarted");
  EXPECT_EQ(first.result(), http::status::see_other);
  EXPECT_EQ(first[http::field::location], "/?view=working&autostarted") << "the key leaves";
  EXPECT_TRUE(std::regex_match(std::string(first[http::field::set_cookie]),
                               std::regex("zelk_session_" + std::to_string(port_) +
                                          "=[0-9a-f]{32}; Path=/; HttpOnly; SameSite=Strict")))
      << first[http::field::set_cookie];
  EXPECT_EQ(first[http::field::cache_control], "no-store");
  const std::string cookie = std::string(first[http::field::set_cookie])
                                 .substr(0, first[http::field::set_cookie].find(';'));
  EXPECT_EQ(cookie.find(key), std::string::npos) << "the cookie is not the key";

  auto spent = request(http::verb::get, "/?k=" + key);
  EXPECT_EQ(spent.result(), http::status::forbidden) << "a key opens one load only";
  EXPECT_NE(spent.body().find("has been used"), std::string::npos);
  EXPECT_EQ(spent.count(http::field::set_cookie), 0u);
  auto withSession = request(http::verb::get, "/?k=" + key, "", cookie);
  EXPECT_EQ(withSession.result(), http::status::see_other) << "a page of the session reloads";
  EXPECT_EQ(withSession[http::field::location], "/");

  auto [status, ws] = open({host_, "http://" + host_, "/ws", cookie});
  EXPECT_EQ(status, 101u);
  EXPECT_NE(ws, nullptr);
}

TEST_F(BrowserFaceTest, RefusesSocketsWithoutTheSessionOrFromAnotherOriginOrHost) {
  const std::string key = face_->key();
  const std::string cookie = session();
  const std::string name = cookie.substr(0, cookie.find('='));
  std::string port = std::to_string(port_);
  struct Case {
    std::string name;
    Handshake handshake;
  };
  std::vector<Case> cases{
      {"no cookie", {host_, "http://" + host_, "/ws", ""}},
      {"the key, spent or not, instead of the cookie",
       {host_, "http://" + host_, "/ws?k=" + key, ""}},
      {"wrong value", {host_, "http://" + host_, "/ws", name + "=" + std::string(32, '0')}},
      {"value cut short", {host_, "http://" + host_, "/ws", cookie.substr(0, cookie.size() - 1)}},
      {"another port's cookie",
       {host_, "http://" + host_, "/ws", "zelk_session_1" + cookie.substr(name.size())}},
      {"on another path", {host_, "http://" + host_, "/", cookie}},
      {"no origin", {host_, "", "/ws", cookie}},
      {"foreign origin", {host_, "http://evil.example", "/ws", cookie}},
      {"https origin", {host_, "https://" + host_, "/ws", cookie}},
      {"other loopback name as origin", {host_, "http://localhost:" + port, "/ws", cookie}},
      {"foreign host", {"evil.example:" + port, "http://evil.example:" + port, "/ws", cookie}},
      {"other port", {"127.0.0.1:1", "http://127.0.0.1:1", "/ws", cookie}},
  };
  for (const auto& c : cases) {
    auto [status, ws] = open(c.handshake);
    EXPECT_EQ(status, 403u) << c.name;
    EXPECT_EQ(ws, nullptr) << c.name;
  }
  for (const auto& accepted :
       {good(), Handshake{"localhost:" + port, "http://localhost:" + port, "/ws", cookie},
        Handshake{host_, "http://" + host_, "/ws", "theme=dark; " + cookie + "; other=1"}}) {
    auto [status, ws] = open(accepted);
    EXPECT_EQ(status, 101u) << accepted.host << " " << accepted.cookie;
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
  std::string policy = contentSecurityPolicy(
      {"ws://127.0.0.1:" + std::to_string(port_), "ws://localhost:" + std::to_string(port_)});
  auto page = request(http::verb::get, "/");
  ASSERT_EQ(page.result(), http::status::ok);
  EXPECT_EQ(page[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ(page["Content-Security-Policy"], policy);
  EXPECT_EQ(page["X-Content-Type-Options"], "nosniff");
  EXPECT_EQ(page["Referrer-Policy"], "no-referrer");
  EXPECT_EQ(page[http::field::cache_control], "no-cache");
  EXPECT_TRUE(page.body().starts_with("<!doctype html>"));

  std::smatch script;
  ASSERT_TRUE(
      std::regex_search(page.body(), script, std::regex(R"re(src="(/main-[A-Z0-9]+\.js)")re")));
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
           {"path outside the table", http::verb::get, "/../index.html", "",
            http::status::not_found},
           {"socket path without upgrade", http::verb::get, "/ws", "", http::status::not_found},
           {"a key that was never issued", http::verb::get, "/?k=" + std::string(32, 'a'), "",
            http::status::forbidden},
           {"post", http::verb::post, "/index.html", "", http::status::method_not_allowed},
           {"foreign host", http::verb::get, "/", "evil.example:" + std::to_string(port_),
            http::status::forbidden},
           {"no port in host", http::verb::get, "/", "127.0.0.1", http::status::forbidden},
       }) {
    auto res = request(c.verb, c.target, c.host);
    EXPECT_EQ(res.result(), c.status) << c.name;
    EXPECT_EQ(res["Content-Security-Policy"], policy) << c.name;
    EXPECT_EQ(res["X-Content-Type-Options"], "nosniff") << c.name;
  }
}

TEST_F(BrowserFaceTest, ARequestNamingTwoHostsIsBad) {
  for (const std::string& second : {std::string("evil.example"), host_}) {
    tcp::socket socket = connect();
    asio::write(socket, asio::buffer("GET / HTTP/1.1\r\nHost: " + host_ + "\r\nHost: " + second +
                                     "\r\n\r\n"));
    std::string answer;
    beast::error_code ended;
    asio::read_until(socket, asio::dynamic_buffer(answer), "\r\n\r\n", ended);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << second << ": " << answer;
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

// A face with options of its own, serving on a thread of its own until it goes.
struct RunningFace {
  explicit RunningFace(BrowserFace::Options options)
      : face(std::move(options), [this](EngineContext& context) {
          return std::make_unique<EchoEngine>(context, recorder);
        }) {
    face.listen();
    server = std::thread([this] { face.run(); });
  }
  ~RunningFace() {
    face.stop();
    server.join();
  }
  Recorder recorder;
  BrowserFace face;
  std::thread server;
};

TEST(BrowserFaceLimits, ConnectionsBeyondTheCapWaitUntilOneEnds) {
  RunningFace running({.maxConnections = 2});
  BrowserFace& face = running.face;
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
}

// The status of a GET of `target`, and its Set-Cookie.
std::pair<unsigned, std::string> get(std::uint16_t port, const std::string& target) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint{asio::ip::make_address("127.0.0.1"), port});
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  return {res.result_int(), std::string(res[http::field::set_cookie])};
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(BrowserFaceLauncher, AnOwnerOnlyPageOpensThePageWithAKeyRenewedEachTimeItIsSpent) {
  char pattern[] = "/tmp/zelk-launcher-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder(pattern);
  std::filesystem::path file;
  {
    RunningFace running({.launcherFolder = folder});
    const BrowserFace& face = running.face;
    file = folder / ("zelk-web-" + std::to_string(face.port()) + ".html");
    EXPECT_EQ(face.launcherAddress(), "file://" + file.string());
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::mask,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const std::regex keyed(R"(url=http://127\.0\.0\.1:(\d+)/\?k=([0-9a-f]{32}))");
    std::smatch first;
    const std::string text = fileText(file);
    ASSERT_TRUE(std::regex_search(text, first, keyed)) << text;
    EXPECT_EQ(first[1], std::to_string(face.port()));
    EXPECT_NE(first[2], face.key()) << "the printed address keeps a key of its own";

    EXPECT_EQ(get(face.port(), "/?k=" + first[2].str()).first, 303u);
    EXPECT_EQ(get(face.port(), "/?k=" + first[2].str()).first, 403u);
    std::smatch renewed;
    const std::string again = fileText(file);
    ASSERT_TRUE(std::regex_search(again, renewed, keyed)) << again;
    EXPECT_NE(renewed[2], first[2]);
    EXPECT_EQ(get(face.port(), "/?k=" + renewed[2].str()).first, 303u) << "the file opens again";
    EXPECT_EQ(get(face.port(), "/?k=" + face.key()).first, 303u) << "and the printed one once";
  }
  EXPECT_FALSE(std::filesystem::exists(file)) << "the launcher goes with the face";
  std::filesystem::remove_all(folder);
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
  BrowserFace face({.address = "0.0.0.0"},
                   [](EngineContext&) { return std::unique_ptr<EngineSession>(); });
  EXPECT_THROW(face.listen(), std::invalid_argument);
}

}  // namespace
}  // namespace zelk::host::browser
