// The browser face over real loopback: what it serves, and whom it refuses.
#include "host/browser/browser_face.h"

#include <gtest/gtest.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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
  // Guards `events`, which the engine's thread fills while the test's thread searches it.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;

  void add(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    changed.notify_all();
  }
  // Searches everything recorded so far, so an event that came before the call counts as well. It
  // can't tell a second equal event from the first. Gives false after five seconds, so a missing
  // event fails the test instead of hanging it.
  bool waitFor(const std::string& event) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] {
      return std::find(events.begin(), events.end(), event) != events.end();
    });
  }
};

// Plays the engine for these tests and writes down each call it gets. It keeps the sink's
// reference rather than the context, and the recorder must outlive it.
class EchoEngine final : public PageHandler {
 public:
  EchoEngine(PageHandlerContext& context, Recorder& recorder)
      : pages_(context.pages), recorder_(recorder) {}
  void pageConnected(PageId id) override { recorder_.add("connected " + std::to_string(id)); }
  void pageMessage(PageId id, std::string_view json) override {
    recorder_.add("message " + std::to_string(id) + " " + std::string(json));
    // Goes to the sending page alone and skips the echo, so other pages see nothing of it.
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
  // The port is read after listen(), because the default options leave its choice open until then.
  // run() blocks until the face is stopped, so it gets a thread of its own, and the test acts as
  // the browser.
  void SetUp() override {
    face_ =
        std::make_unique<BrowserFace>(BrowserFace::Options{}, [this](PageHandlerContext& context) {
          return std::make_unique<EchoEngine>(context, recorder_);
        });
    face_->listen();
    port_ = face_->port();
    host_ = "127.0.0.1:" + std::to_string(port_);
    server_ = std::thread([this] { face_->run(); });
  }

  // The thread has to be joined before the members go: destroying a joinable std::thread ends the
  // program, and run() still uses the face and the recorder. A test may have stopped the face
  // already, so stop() is called twice there.
  void TearDown() override {
    face_->stop();
    server_.join();
  }

  tcp::socket connect() {
    tcp::socket socket(io_);
    socket.connect({asio::ip::make_address("127.0.0.1"), port_});
    return socket;
  }

  // Sends one request on a connection of its own. An empty `host` stands for the face's real one,
  // and an empty `cookie` leaves the header out.
  http::response<http::string_body> request(http::verb verb, std::string target,
                                            std::string host = "", std::string cookie = "") {
    beast::tcp_stream stream(connect());
    http::request<http::empty_body> req{verb, target, 11};
    req.set(http::field::host, host.empty() ? host_ : host);
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // The answer to HEAD names a Content-Length but carries no body; without this the parser would
    // wait for bytes that do not come.
    parser.skip(verb == http::verb::head);
    http::read(stream, buffer, parser);
    return parser.release();
  }

  // The pass that the first load with the printed key puts into the page.
  const std::string& pass() {
    // Kept after the first call, since the load spends the key and a second one would be refused.
    // A test that spends face_->key() itself before calling this gets an empty pass.
    if (pass_.empty()) pass_ = passIn(request(http::verb::get, "/?k=" + face_->key()).body());
    return pass_;
  }

  static std::string passIn(const std::string& page) {
    std::smatch found;
    // The raw string needs its own delimiter because the pattern contains )" and would end there.
    // No match gives an empty text, which the tests read as "this page holds no pass".
    std::regex_search(page, found, std::regex(R"re(<meta name="zelk-pass" content="([^"]*)">)re"));
    return found.empty() ? "" : found[1].str();
  }

  // What the page offers as its socket's subprotocols.
  std::string offer() { return "zelk, zelk-pass." + pass(); }

  // One upgrade attempt, as a browser or a stranger might make it. An empty origin, protocols or
  // cookie means that the header is not sent at all.
  struct Handshake {
    std::string host, origin, target, protocols, cookie = "";
  };

  // The status the server answered the upgrade with, and the socket when it was accepted.
  std::pair<unsigned, std::unique_ptr<websocket::stream<tcp::socket>>> open(const Handshake& h) {
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(connect());
    // The decorator is kept by the stream and runs when the handshake builds its request, so it
    // holds a copy of `h`.
    ws->set_option(websocket::stream_base::decorator([h](websocket::request_type& req) {
      if (!h.origin.empty()) req.set(http::field::origin, h.origin);
      if (!h.protocols.empty()) req.set(http::field::sec_websocket_protocol, h.protocols);
      if (!h.cookie.empty()) req.set(http::field::cookie, h.cookie);
    }));
    websocket::response_type res;
    beast::error_code ec;
    ws->handshake(res, h.host, h.target, ec);
    // A refusal makes the handshake fail, yet `res` still holds the server's answer: the caller
    // gets 403 with a null socket, or 101 with an open one.
    if (ec) ws.reset();
    return {res.result_int(), std::move(ws)};
  }

  // The handshake the face accepts. The refused cases are mostly this one with a single part
  // changed.
  Handshake good() { return {host_, "http://" + host_, "/ws", offer()}; }

  static std::string read(websocket::stream<tcp::socket>& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }

  // Not run by anyone: the client side makes blocking calls only.
  asio::io_context io_;
  Recorder recorder_;
  std::unique_ptr<BrowserFace> face_;
  std::uint16_t port_ = 0;
  std::string host_;
  std::string pass_;
  std::thread server_;
};

TEST_F(BrowserFaceTest, TheKeyIsFreshAndThePageAddressCarriesIt) {
  EXPECT_TRUE(std::regex_match(face_->key(), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(face_->pageAddress(), "http://" + host_ + "/?k=" + face_->key());
  // This face does not listen; its key is there from construction on.
  BrowserFace other({}, [](PageHandlerContext&) { return std::unique_ptr<PageHandler>(); });
  EXPECT_NE(other.key(), face_->key());
}

TEST_F(BrowserFaceTest, TheKeyOpensOnePageLoadWhosePassThenLetsTheSocketIn) {
  const std::string key = face_->key();
  // The key has to be found among other parameters, one of them without a "=".
  auto first = request(http::verb::get, "/?k=" + key + "&view=working&autostarted");
  EXPECT_EQ(first.result(), http::status::ok);
  EXPECT_EQ(first.count(http::field::set_cookie), 0u) << "no cookie, which every port is sent";
  EXPECT_EQ(first[http::field::cache_control], "no-store");
  const std::string given = passIn(first.body());
  EXPECT_TRUE(std::regex_match(given, std::regex("[0-9a-f]{32}"))) << first.body();
  EXPECT_NE(given, key) << "the pass is not the key";
  // A load without a key is still served, only without the pass, so the page it brings cannot open
  // the socket.
  EXPECT_TRUE(passIn(request(http::verb::get, "/").body()).empty()) << "only that load has it";

  auto spent = request(http::verb::get, "/?k=" + key);
  EXPECT_EQ(spent.result(), http::status::forbidden) << "a key opens one load only";
  EXPECT_NE(spent.body().find("has been used"), std::string::npos);
  EXPECT_TRUE(passIn(spent.body()).empty());

  // Made by hand instead of with open(good()): good() asks pass(), which would try the key spent
  // above and come back empty. The pass has to be the one taken from the first load.
  auto ws = std::make_unique<websocket::stream<tcp::socket>>(connect());
  ws->set_option(websocket::stream_base::decorator([&](websocket::request_type& req) {
    req.set(http::field::origin, "http://" + host_);
    req.set(http::field::sec_websocket_protocol, "zelk, zelk-pass." + given);
  }));
  websocket::response_type res;
  ws->handshake(res, host_, "/ws");
  EXPECT_EQ(res.result_int(), 101u);
  EXPECT_EQ(res[http::field::sec_websocket_protocol], "zelk") << "never the pass echoed";
}

TEST_F(BrowserFaceTest, RefusesSocketsWithoutThePassOrFromAnotherOriginOrHost) {
  const std::string key = face_->key();
  const std::string origin = "http://" + host_;
  std::string port = std::to_string(port_);
  struct Case {
    std::string name;
    Handshake handshake;
  };
  // Building this list calls pass(), which spends the key, so the key is already used up when the
  // cases offering it are tried.
  std::vector<Case> cases{
      {"no protocols", {host_, origin, "/ws", ""}},
      {"the protocol without the pass", {host_, origin, "/ws", "zelk"}},
      {"the pass without the protocol", {host_, origin, "/ws", "zelk-pass." + pass()}},
      {"wrong pass", {host_, origin, "/ws", "zelk, zelk-pass." + std::string(32, '0')}},
      {"pass cut short", {host_, origin, "/ws", offer().substr(0, offer().size() - 1)}},
      {"empty pass", {host_, origin, "/ws", "zelk, zelk-pass."}},
      {"the key, spent or not, instead of the pass",
       {host_, origin, "/ws", "zelk, zelk-pass." + key}},
      {"the key in the address", {host_, origin, "/ws?k=" + key, "zelk"}},
      {"the pass as a cookie",
       {host_, origin, "/ws", "zelk", "zelk_session_" + port + "=" + pass()}},
      {"on another path", {host_, origin, "/", offer()}},
      {"no origin", {host_, "", "/ws", offer()}},
      {"foreign origin", {host_, "http://evil.example", "/ws", offer()}},
      {"https origin", {host_, "https://" + host_, "/ws", offer()}},
      {"other loopback name as origin", {host_, "http://localhost:" + port, "/ws", offer()}},
      {"another port's origin", {host_, "http://127.0.0.1:1", "/ws", offer()}},
      {"foreign host", {"evil.example:" + port, "http://evil.example:" + port, "/ws", offer()}},
      {"other port", {"127.0.0.1:1", "http://127.0.0.1:1", "/ws", offer()}},
  };
  // Every refusal has to be 403 before the upgrade. A socket that opened and was closed afterwards
  // would already have reached the engine.
  for (const auto& c : cases) {
    auto [status, ws] = open(c.handshake);
    EXPECT_EQ(status, 403u) << c.name;
    EXPECT_EQ(ws, nullptr) << c.name;
  }
  // What may vary: the loopback name, as long as Host and Origin agree on it, the order of the
  // protocols, spaces and tabs around the comma, and names the face does not know.
  for (const auto& accepted :
       {good(), Handshake{"localhost:" + port, "http://localhost:" + port, "/ws", offer()},
        Handshake{host_, origin, "/ws", "zelk-pass." + pass() + " ,\tzelk"},
        Handshake{host_, origin, "/ws", "other, zelk, zelk-pass." + pass()}}) {
    auto [status, ws] = open(accepted);
    EXPECT_EQ(status, 101u) << accepted.host << " " << accepted.protocols;
    EXPECT_NE(ws, nullptr) << accepted.host;
  }
}

TEST_F(BrowserFaceTest, EveryOpenPageGetsWhatTheEngineSends) {
  auto [status1, first] = open(good());
  auto [status2, second] = open(good());
  ASSERT_TRUE(first && second);
  // Both pages have to be known to the engine before the first message, or the echo to all could
  // go out before the second page is there to get it.
  ASSERT_TRUE(recorder_.waitFor("connected 1"));
  ASSERT_TRUE(recorder_.waitFor("connected 2"));

  first->write(asio::buffer(std::string(R"({"type":"hello"})")));
  EXPECT_TRUE(recorder_.waitFor(R"(message 1 {"type":"hello"})"));
  EXPECT_EQ(read(*first), R"(echo:{"type":"hello"})");
  EXPECT_EQ(read(*second), R"(echo:{"type":"hello"})");

  first->close(websocket::close_code::normal);
  // Waiting for the departure makes sure the next echo is sent when only the second page is left.
  EXPECT_TRUE(recorder_.waitFor("gone 1"));
  second->write(asio::buffer(std::string("two")));
  EXPECT_EQ(read(*second), "echo:two");
}

TEST_F(BrowserFaceTest, StoppingSaysGoodbyeToOpenPages) {
  auto [status, page] = open(good());
  ASSERT_TRUE(page);
  // Without this wait the stop could come before the page counts as open, and there would be
  // nobody to say goodbye to.
  ASSERT_TRUE(recorder_.waitFor("connected 1"));
  face_->stop();
  beast::flat_buffer buffer;
  beast::error_code ec;
  // The close frame is only taken in by a read, which then fails with `closed` and leaves the
  // server's code in reason().
  page->read(buffer, ec);
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(page->reason().code, websocket::close_code::going_away);
}

TEST_F(BrowserFaceTest, ServesTheBuiltInFilesUnderThePolicy) {
  const std::string port = std::to_string(port_);
  // Written out in full, so any change to the policy shows here. The fixture sets no service
  // address, so connect-src ends after the two loopback sockets, in the order pagePolicy lists
  // them.
  const std::string policy =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
      "font-src 'self' data:; frame-ancestors 'none'; connect-src 'self' ws://127.0.0.1:" +
      port + " ws://localhost:" + port;
  auto page = request(http::verb::get, "/");
  ASSERT_EQ(page.result(), http::status::ok);
  EXPECT_EQ(page[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ(page["Content-Security-Policy"], policy);
  EXPECT_EQ(page["X-Content-Type-Options"], "nosniff");
  EXPECT_EQ(page["Referrer-Policy"], "no-referrer");
  EXPECT_EQ(page[http::field::cache_control], "no-cache");
  EXPECT_TRUE(page.body().starts_with("<!doctype html>"));

  std::smatch script;
  // The script's name is taken from the page because its suffix is not fixed. A name that changes
  // with the content is what lets the file be cached for a year (31536000 seconds) while the page
  // itself is asked for again with no-cache.
  ASSERT_TRUE(
      std::regex_search(page.body(), script, std::regex(R"re(src="(/main-[A-Z0-9]+\.js)")re")));
  auto bundle = request(http::verb::get, script[1]);
  EXPECT_EQ(bundle.result(), http::status::ok);
  EXPECT_EQ(bundle[http::field::content_type], "text/javascript; charset=utf-8");
  EXPECT_EQ(bundle[http::field::cache_control], "public, max-age=31536000, immutable");
  EXPECT_EQ(bundle["Content-Security-Policy"], policy);

  auto head = request(http::verb::head, "/index.html");
  EXPECT_EQ(head.result(), http::status::ok);
  // "/" and "/index.html" are the same document, so HEAD on one has to announce the length that
  // GET on the other delivered.
  EXPECT_EQ(head[http::field::content_length], std::to_string(page.body().size()));
  EXPECT_TRUE(head.body().empty());

  struct Case {
    std::string name;
    http::verb verb;
    std::string target, host;
    http::status status;
  };
  // Errors are pages too, so each refusal must carry the same policy and nosniff headers as a
  // served file. The targets are sent as they stand: "/../index.html" reaches the face with its
  // dots.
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
  // Written as raw text, since setting a field on a request object replaces the earlier one. The
  // second round repeats the valid Host, showing that the count alone makes the request bad, even
  // when both agree.
  for (const std::string& second : {std::string("evil.example"), host_}) {
    tcp::socket socket = connect();
    asio::write(socket, asio::buffer("GET / HTTP/1.1\r\nHost: " + host_ + "\r\nHost: " + second +
                                     "\r\n\r\n"));
    std::string answer;
    beast::error_code ended;
    // The error is ignored because the face may close the connection along with its answer; only
    // the status line that arrived is judged.
    asio::read_until(socket, asio::dynamic_buffer(answer), "\r\n\r\n", ended);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << second << ": " << answer;
  }
}

TEST_F(BrowserFaceTest, APageThatStopsReadingIsDroppedInsteadOfQueuedFor) {
  auto [status, page] = open(good());
  ASSERT_TRUE(page);
  // The answer is 400 texts of 64 KiB for a page that reads none. Once the socket's buffers are
  // full the rest piles up in the face, which must drop the page. The recorder then hears "gone 1"
  // although this side closed nothing.
  page->write(asio::buffer(std::string("flood")));
  // Never read: the server may not hold all 25 MiB for it.
  EXPECT_TRUE(recorder_.waitFor("gone 1"));
  // The pass outlives the dropped socket: good() offers the same one again.
  auto [again, next] = open(good());
  EXPECT_NE(next, nullptr) << "the page may come back";
}

// Whether `socket` has something to read (or has been closed) within `ms`.
bool readableWithin(tcp::socket& socket, int ms) {
  pollfd watch{socket.native_handle(), POLLIN, 0};
  // A timeout gives 0 and a failed poll gives -1; both count as not readable.
  return poll(&watch, 1, ms) == 1;
}

std::string rawGet(const std::string& host) {
  // HTTP/1.1 without a Connection header asks to keep the connection open, so after its answer the
  // client occupies a slot, as the tests of the cap need.
  return "GET /index.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

// A face with options of its own, serving on a thread of its own until it goes.
struct RunningFace {
  // The factory's lambda reaches `recorder` through `this`, so a RunningFace must stay where it
  // was built. The thread starts last, when listen() has succeeded; if that throws, there is none
  // to join.
  explicit RunningFace(BrowserFace::Options options)
      : face(std::move(options), [this](PageHandlerContext& context) {
          return std::make_unique<EchoEngine>(context, recorder);
        }) {
    face.listen();
    server = std::thread([this] { face.run(); });
  }
  // Runs before any member is destroyed, so nothing is serving any more when the face goes.
  ~RunningFace() {
    face.stop();
    server.join();
  }
  // Declared before `face` so that it is destroyed after it: the engine records into it for as
  // long as it lives.
  Recorder recorder;
  BrowserFace face;
  std::thread server;
};

// The connection has been closed by the face: what is left to read ends.
bool closedWithin(tcp::socket& socket, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Readable may mean data or the end, so whatever is still waiting, such as an unread body, is
  // drained until a read fails. The time left is worked out anew each round, so data that keeps
  // coming cannot stretch the wait beyond `ms`.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !readableWithin(socket, static_cast<int>(left.count()))) return false;
    char chunk[4096];
    beast::error_code error;
    socket.read_some(asio::buffer(chunk), error);
    if (error) return true;
  }
}

// The pass that a load with `key` puts into the page.
std::string passFor(std::uint16_t port, const std::string& key) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint{asio::ip::make_address("127.0.0.1"), port});
  http::request<http::empty_body> req{http::verb::get, "/?k=" + key, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  std::smatch found;
  std::regex_search(res.body(), found, std::regex(R"re(name="zelk-pass" content="([0-9a-f]+)")re"));
  return found.empty() ? "" : found[1].str();
}

// A page's socket, open.
std::unique_ptr<websocket::stream<tcp::socket>> openPage(asio::io_context& io, std::uint16_t port,
                                                         const std::string& pass) {
  auto ws = std::make_unique<websocket::stream<tcp::socket>>(io);
  ws->next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
  const std::string host = "127.0.0.1:" + std::to_string(port);
  ws->set_option(websocket::stream_base::decorator([=](websocket::request_type& req) {
    req.set(http::field::origin, "http://" + host);
    req.set(http::field::sec_websocket_protocol, "zelk, zelk-pass." + pass);
  }));
  ws->handshake(host, "/ws");
  return ws;
}

TEST(BrowserFaceLimits, AtTheCapTheConnectionWaitingLongestMakesRoom) {
  RunningFace running({.maxConnections = 2});
  BrowserFace& face = running.face;
  const std::string host = "127.0.0.1:" + std::to_string(face.port());
  asio::io_context io;
  auto ask = [&] {
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), face.port()});
    asio::write(socket, asio::buffer(rawGet(host)));
    return socket;
  };
  // Answered and kept open, waiting for a next request that does not come.
  std::vector<tcp::socket> held;
  // Each answer is read before the next client connects, so the first has surely been idle longer
  // than the second when the third arrives. Only the head is sure to be read; closedWithin()
  // drains the rest.
  for (int i = 0; i < 2; ++i) {
    held.push_back(ask());
    std::string answer;
    asio::read_until(held.back(), asio::dynamic_buffer(answer), "\r\n\r\n");
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  }
  tcp::socket newcomer = ask();
  EXPECT_TRUE(readableWithin(newcomer, 5000)) << "the third is answered";
  EXPECT_TRUE(closedWithin(held.front(), 5000)) << "the first one made room";
  // A short wait is enough: room for one newcomer costs one connection, and by now it has been
  // made.
  EXPECT_FALSE(closedWithin(held.back(), 100)) << "the second one stays";
}

TEST(BrowserFaceLimits, OpenPagesAreNeverClosedForRoom) {
  RunningFace running({.maxConnections = 2});
  BrowserFace& face = running.face;
  // This load's own connection closes on return, leaving both slots to the two pages.
  const std::string pass = passFor(face.port(), face.key());
  asio::io_context io;
  auto first = openPage(io, face.port(), pass);
  auto second = openPage(io, face.port(), pass);
  ASSERT_TRUE(running.recorder.waitFor("connected 2"));
  tcp::socket waiting(io);
  // Connecting works even at the cap, because the kernel completes it for a listening socket. Only
  // the missing answer shows that the face is not serving this client.
  waiting.connect({asio::ip::make_address("127.0.0.1"), face.port()});
  asio::write(waiting, asio::buffer(rawGet("127.0.0.1:" + std::to_string(face.port()))));
  EXPECT_FALSE(readableWithin(waiting, 300)) << "not served while two pages are open";
  first->close(websocket::close_code::normal);
  EXPECT_TRUE(readableWithin(waiting, 5000)) << "served once one has gone";
  // The page that stayed must still work after the other has made way for the waiting client.
  second->write(asio::buffer(std::string("still here")));
  EXPECT_TRUE(running.recorder.waitFor("message 2 still here"));
}

// 300 clients that send their request head a byte a second: the owner's page and request
// get in all the same, and the trickling clients go once the head's time is up.
TEST(BrowserFaceLimits, ThreeHundredTricklingClientsHoldNobodyOut) {
  RunningFace running({});
  BrowserFace& face = running.face;
  // Fetched before the crowd comes, so that the test of the owner's socket below depends on the
  // handshake alone.
  const std::string pass = passFor(face.port(), face.key());
  asio::io_context io;
  std::vector<tcp::socket> crowd;
  for (int i = 0; i < 300; ++i) {
    crowd.emplace_back(io);
    crowd.back().connect({asio::ip::make_address("127.0.0.1"), face.port()});
  }
  const std::string head = rawGet("127.0.0.1:" + std::to_string(face.port()));
  std::atomic<bool> trickling = true;
  std::thread trickle([&] {
    for (std::size_t at = 0; trickling; ++at) {
      for (auto& socket : crowd) {
        beast::error_code ignored;
        // Leaving out the last two bytes means that the empty line ending the head is not sent.
        // The remaining 49 bytes or so, with a five-digit port, last about 49 seconds at one a
        // second, so the head stays unfinished and well formed for the whole test. Writing to a
        // client that has been closed only sets `ignored`, and the round goes on.
        socket.write_some(asio::buffer(&head[at % (head.size() - 2)], 1), ignored);
      }
      // The second is slept in tenths, so that the join at the end waits for little more than one
      // of them.
      for (int i = 0; i < 10 && trickling; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Gives the crowd time to be in place before the owner arrives; otherwise the owner might simply
  // come first.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const auto started = std::chrono::steady_clock::now();
  tcp::socket owner(io);
  owner.connect({asio::ip::make_address("127.0.0.1"), face.port()});
  asio::write(owner, asio::buffer(head));
  // Far below a browser's patience; the 300 would hold a slot each for half a minute.
  EXPECT_TRUE(readableWithin(owner, 5000)) << "the owner's request is answered";
  EXPECT_NO_THROW(openPage(io, face.port(), pass)) << "and the owner's page gets its socket";
  std::size_t closed = 0;
  // The clients are awaited one after another, each for up to ten seconds. That alone would allow
  // a very long total, so the elapsed time is checked as well: all of them must go within ten
  // seconds of `started`.
  for (auto& socket : crowd) closed += closedWithin(socket, 10000) ? 1 : 0;
  EXPECT_EQ(closed, crowd.size()) << "every trickling client is gone";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  trickling = false;
  trickle.join();
}

// The status of a GET of `target`.
unsigned get(std::uint16_t port, const std::string& target) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint{asio::ip::make_address("127.0.0.1"), port});
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  return res.result_int();
}

std::string fileText(const std::filesystem::path& file) {
  // A file that cannot be opened gives an empty text, so the search for the address fails and
  // reports it.
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(BrowserFaceLauncher, AnOwnerOnlyPageOpensThePageWithAKeyRenewedEachTimeItIsSpent) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/zelk-launcher-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder(pattern);
  std::filesystem::path file;
  {
    // The face lives in this inner block so that it is gone before the file is looked for at the
    // end.
    RunningFace running({.launcherFolder = folder});
    const BrowserFace& face = running.face;
    // The port is part of the name, so the name is known only once the face listens, and faces on
    // different ports do not overwrite each other's launcher.
    file = folder / ("zelk-web-" + std::to_string(face.port()) + ".html");
    EXPECT_EQ(face.launcherAddress(), "file://" + file.string());
    // Exactly 0600: the file holds a working key, so no one but the owner may read it.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::mask,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Group 1 is the port and group 2 the key.
    const std::regex keyed(R"(url=http://127\.0\.0\.1:(\d+)/\?k=([0-9a-f]{32}))");
    std::smatch first;
    // A match points into the searched text, so the text is kept in a variable that lives as long
    // as `first` is used.
    const std::string text = fileText(file);
    ASSERT_TRUE(std::regex_search(text, first, keyed)) << text;
    EXPECT_EQ(first[1], std::to_string(face.port()));
    EXPECT_NE(first[2], face.key()) << "the printed address keeps a key of its own";

    EXPECT_EQ(get(face.port(), "/?k=" + first[2].str()), 200u);
    EXPECT_EQ(get(face.port(), "/?k=" + first[2].str()), 403u);
    std::smatch renewed;
    // Read without waiting: the new page has to be in place by the time the two requests above
    // have been answered.
    const std::string again = fileText(file);
    ASSERT_TRUE(std::regex_search(again, renewed, keyed)) << again;
    EXPECT_NE(renewed[2], first[2]);
    EXPECT_EQ(get(face.port(), "/?k=" + renewed[2].str()), 200u) << "the file opens again";
    // Using the launcher's keys must not touch the printed one, which has not been shown to the
    // face until now.
    EXPECT_EQ(get(face.port(), "/?k=" + face.key()), 200u) << "and the printed one once";
  }
  EXPECT_FALSE(std::filesystem::exists(file)) << "the launcher goes with the face";
  std::filesystem::remove_all(folder);
}

// CPU seconds the process has used so far.
double cpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The second field is the program's name in parentheses and may itself hold spaces or ")".
  // Reading starts two characters after the last ")", at the third field, which is why the count
  // below begins at 3.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);  // utime and stime
  // The kernel counts in clock ticks: 30 user and 12 system ticks at 100 a second make 0.42
  // seconds.
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(BrowserFaceLimits, UnderALimitOf64DescriptorsTheFaceNeverRunsOutOfThem) {
  int portPipe[2];
  ASSERT_EQ(pipe(portPipe), 0);
  // The face gets a process of its own, so the low limit does not bind the test's 150 client
  // sockets and the CPU time measured is the face's alone.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // As under `ulimit -n 64`: far fewer descriptors than the connection cap. In the
    // sanitizer build the sanitizers need two of their own now and then.
    rlimit few{64, 64};
    // Set before the face is built, so everything it opens counts against the 64.
    setrlimit(RLIMIT_NOFILE, &few);
    Recorder recorder;
    BrowserFace face({}, [&](PageHandlerContext& context) {
      return std::make_unique<EchoEngine>(context, recorder);
    });
    face.listen();
    const std::uint16_t port = face.port();
    // Sent after listen(), so the parent can connect as soon as it has the number, even if run()
    // has not begun.
    if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(2);
    face.run();
    // _exit leaves at once; returning would carry on with the remaining tests in the copied
    // process.
    _exit(0);
  }
  // With the parent's copy of the writing end closed, a child that dies early makes the read below
  // return 0 instead of blocking for ever.
  close(portPipe[1]);
  std::uint16_t port = 0;
  ASSERT_EQ(read(portPipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  close(portPipe[0]);

  asio::io_context io;
  std::vector<tcp::socket> crowd;
  // More than twice what the limit lets the face hold. The connections it has not accepted wait in
  // the kernel's queue.
  for (int i = 0; i < 150; ++i) {
    crowd.emplace_back(io);
    crowd.back().connect({asio::ip::make_address("127.0.0.1"), port});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double before = cpuSecondsOf(child);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // An accept loop that failed for want of descriptors and tried again at once would use close to
  // a full CPU second here; a face that waits uses almost none.
  EXPECT_LT(cpuSecondsOf(child) - before, 0.2) << "CPU seconds in one second of the crowd";

  auto answered = [&] {
    tcp::socket late(io);
    late.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(late, asio::buffer(rawGet("127.0.0.1:" + std::to_string(port))));
    return readableWithin(late, 5000);
  };
  EXPECT_TRUE(answered()) << "answers among the crowd";
  crowd.clear();
  EXPECT_TRUE(answered()) << "and after it";
  // With WNOHANG, 0 means that the child exists and has not ended; its pid would come back if it
  // had.
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "still running";

  // Nothing asks the child's face to stop, so it is killed, and the wait then collects it so that
  // no zombie is left.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(BrowserFaceEngine, AnEngineThatThrowsEndsTheFaceWithItsError) {
  BrowserFace face({}, [](PageHandlerContext&) -> std::unique_ptr<PageHandler> {
    throw std::runtime_error("no store");
  });
  // Outside the expectation: listening succeeds, and the engine's failure has to come out of
  // run(), on the thread that called it, though the factory is called on the engine's.
  face.listen();
  EXPECT_THROW(
      {
        try {
          face.run();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "no store");
          // EXPECT_THROW looks at the type only, so the text is checked in here and the exception
          // passed on for the outer check.
          throw;
        }
      },
      std::runtime_error);
}

// The program prints its address between listen() and run(); a stop asked for at once must
// end it cleanly rather than kill it.
TEST(BrowserFaceSignals, ATerminationBetweenListenAndRunStopsTheFaceCleanly) {
  Recorder recorder;
  BrowserFace face({.stopOnSignals = true}, [&](PageHandlerContext& context) {
    return std::make_unique<EchoEngine>(context, recorder);
  });
  face.listen();
  // The signal must be caught by the time listen() returns, for its default action would end the
  // whole test program. run() then has to notice a stop that came before it, or it would block
  // here.
  std::raise(SIGTERM);
  face.run();  // returns: the signal was taken as a request to stop
}

TEST(BrowserFaceListen, RefusesAddressesOffTheLoopback) {
  BrowserFace face({.address = "0.0.0.0"},
                   [](PageHandlerContext&) { return std::unique_ptr<PageHandler>(); });
  EXPECT_THROW(face.listen(), std::invalid_argument);
}

}  // namespace
}  // namespace zelk::host::browser
