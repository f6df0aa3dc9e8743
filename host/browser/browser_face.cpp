#include "host/browser/browser_face.h"

#include "engine/engine_thread.h"
#include "host/browser/connection_slots.h"
#include "host/browser/descriptor_reserve.h"
#include "host/browser/launcher_page.h"
#include "host/browser/one_time_keys.h"
#include "host/browser/page_policy.h"
#include "host/browser/request_checks.h"
#include "host/browser/run_key.h"
#include "host/common/builtin_files.h"
#include "host/common/content_type.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace zelk::host::browser {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::awaitable;
using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// How long a client may stay quiet between two requests, or while sending a body.
constexpr auto requestTimeout = 30s;
// A request head comes whole within this, from the connection or from its first byte: a
// browser sends it in one go, and a client that trickles it only holds a slot.
constexpr auto headDeadline = 5s;
// Descriptors left to the engine (its store, its service connections) and the sanitizers.
constexpr std::size_t reservedDescriptors = 24;
// Slots below which the descriptor limit does not push the cap: a page needs its socket and
// a few connections for its files.
constexpr std::size_t fewestConnections = 8;
// How long a new or newly waiting connection is safe from making room: time enough to read a
// request sent at once, however fast others connect.
constexpr auto roomGrace = 250ms;
constexpr std::size_t largestRequestBody = 16 * 1024;
constexpr std::size_t largestPageMessage = 1024 * 1024;
// What may wait to go out to one page. A page that stopped reading falls this far behind in
// seconds; it is dropped, and reconnects to a fresh render rather than a backlog.
constexpr std::size_t largestPageBacklog = 1024 * 1024;
// While every connection is busy, or the process is out of descriptors with none to take
// back, accepting waits this long: retrying at once would spin a core and answer nobody.
constexpr auto acceptPause = 100ms;
constexpr auto roomPause = 20ms;

constexpr std::string_view spentKeyText =
    "This address has been used: each one opens Zelk once. Open Zelk from the page file "
    "zelk-web named when it started, or start zelk-web again.\n";

struct ServedFile {
  std::string content;
  std::string_view type;
  bool hashedName;
};

}  // namespace

// A page connected over the WebSocket. Lives on the face's thread only.
class PageConnection : public std::enable_shared_from_this<PageConnection> {
 public:
  explicit PageConnection(beast::tcp_stream stream) : ws_(std::move(stream)) {}

  websocket::stream<beast::tcp_stream>& socket() { return ws_; }

  void send(std::string text) {
    if (closing_) return;
    // One text larger than the limit still goes out to a page that keeps up.
    if (!outbox_.empty() && backlog_ + text.size() > largestPageBacklog) return drop();
    backlog_ += text.size();
    outbox_.push_back(std::move(text));
    if (!writing_) {
      writing_ = true;
      asio::co_spawn(ws_.get_executor(), writeAll(shared_from_this()), asio::detached);
    }
  }

  // Ends the connection at once, without a goodbye the page would not read either; the
  // write and read in flight end with an error and take the queue with them.
  void drop() {
    closing_ = true;
    beast::get_lowest_layer(ws_).close();
  }

  // Says goodbye once what is queued has gone out.
  void close() {
    if (closing_) return;
    closing_ = true;
    if (!writing_) {
      writing_ = true;
      asio::co_spawn(ws_.get_executor(), writeAll(shared_from_this()), asio::detached);
    }
  }

 private:
  static awaitable<void> writeAll(std::shared_ptr<PageConnection> self) {
    while (!self->outbox_.empty()) {
      auto [ec, written] =
          co_await self->ws_.async_write(asio::buffer(self->outbox_.front()), use_tuple);
      (void)written;
      if (ec) {
        self->outbox_.clear();
        self->closing_ = true;
        beast::get_lowest_layer(self->ws_).close();
        co_return;
      }
      self->backlog_ -= self->outbox_.front().size();
      self->outbox_.pop_front();
    }
    if (self->closing_) {
      beast::get_lowest_layer(self->ws_).expires_after(1s);
      auto [ec] = co_await self->ws_.async_close(websocket::close_code::going_away, use_tuple);
      (void)ec;
      beast::get_lowest_layer(self->ws_).close();
    }
    self->writing_ = false;
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::deque<std::string> outbox_;
  std::size_t backlog_ = 0;  // bytes in outbox_
  bool writing_ = false;
  bool closing_ = false;
};

class BrowserFace::Impl final : public PageSink {
 public:
  Impl(Options options, MakePageHandler makeEngine)
      : options_(std::move(options)),
        makeEngine_(std::move(makeEngine)),
        key_(keys_.issue()),
        pass_(makeRunKey()) {}

  ~Impl() override {
    destroying_ = true;
    pages_.clear();
    if (!launcherFile_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(launcherFile_, ignored);
    }
  }

  void listen() {
    auto address = asio::ip::make_address(options_.address);
    if (!address.is_loopback()) {
      throw std::invalid_argument("the browser face listens on loopback addresses only, not " +
                                  options_.address);
    }
    loadFiles();
    tcp::endpoint endpoint(address, options_.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    slots_.emplace(
        std::min(options_.maxConnections,
                 std::max(fewestConnections, connectionsTheLimitAllows(reservedDescriptors))),
        roomGrace);
    if (!options_.launcherFolder.empty()) {
      launcherFile_ = options_.launcherFolder / ("zelk-web-" + std::to_string(port_) + ".html");
      writeLauncher();
    }
    policy_ = pagePolicy(port_, options_.serviceUrl);
    // Caught from here on: once the address is printed, whoever started the program may
    // already ask it to stop, before run() has begun.
    if (options_.stopOnSignals) {
      signals_.add(SIGINT);
      signals_.add(SIGTERM);
    }
  }

  std::uint16_t port() const { return port_; }
  const std::string& key() const { return key_; }
  const std::filesystem::path& launcherFile() const { return launcherFile_; }

  std::string pageAddress(std::string_view key) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/?k=" + std::string(key);
  }

  void run() {
    if (!acceptor_.is_open()) throw std::logic_error("BrowserFace::run before listen");
    // An engine that throws ends the face; run() hands the failure to its caller.
    engineRunner_.start([this](std::exception_ptr failure) {
      engineFailure_ = failure;
      engine_.reset();
      stop();
    });
    engineRunner_.post([this] {
      PageHandlerContext context{engineRunner_.context(), *this};
      engine_ = makeEngine_(context);
    });

    if (options_.stopOnSignals) {
      signals_.async_wait([this](beast::error_code ec, int) {
        if (!ec) beginStop();
      });
    }
    asio::co_spawn(loop_, acceptPages(), asio::detached);
    loop_.run();
    beast::error_code ignored;
    signals_.clear(ignored);

    // The engine goes on its own thread, where it lived; what it left queued is dropped.
    engineRunner_.stop([this] { engine_.reset(); });
    if (engineFailure_) std::rethrow_exception(engineFailure_);
  }

  void stop() {
    asio::post(loop_, [this] { beginStop(); });
  }

  // PageSink, called from the engine's thread.
  void sendToAll(std::string json) override {
    asio::post(loop_, [this, json = std::move(json)] {
      for (auto& [id, page] : pages_) page->send(json);
    });
  }

  void sendTo(PageId id, std::string json) override {
    asio::post(loop_, [this, id, json = std::move(json)]() mutable {
      if (auto found = pages_.find(id); found != pages_.end()) found->second->send(std::move(json));
    });
  }

  void stopServer() override { stop(); }

 private:
  void loadFiles() {
    for (const BuiltinFile& file : builtinFiles()) {
      auto content = decodeBuiltinFile(file);
      if (!content)
        throw std::runtime_error("built-in file " + std::string(file.path) + " is damaged");
      files_.emplace(
          std::string(file.path),
          ServedFile{std::move(*content), contentTypeFor(file.path), file.path != "/index.html"});
    }
    // The load that spends a key gets the page with the run's pass inside, where only a
    // script of the page's own origin can read it.
    auto page = files_.find("/index.html");
    const auto head =
        page == files_.end() ? std::string::npos : page->second.content.find("<head>");
    if (head == std::string::npos) throw std::runtime_error("built-in file /index.html is damaged");
    pageWithPass_ = page->second.content;
    pageWithPass_.insert(head + 6, "\n<meta name=\"zelk-pass\" content=\"" + pass_ + "\">");
  }

  // The launcher page always holds a key not yet spent.
  void writeLauncher() {
    launcherKey_ = keys_.issue();
    writeLauncherPage(launcherFile_, pageAddress(launcherKey_));
  }

  // A key spends itself on the first page load that shows it; that load gets the page with
  // the pass, which from then on is what lets the page's socket in.
  bool redeem(std::string_view key) {
    if (!keys_.redeem(key)) return false;
    if (!launcherFile_.empty() && sameSecret(key, launcherKey_)) {
      try {
        writeLauncher();
      } catch (const std::exception&) {
        // The page file keeps the spent key and says so when opened; the pages go on.
      }
    }
    return true;
  }

  void toEngine(std::function<void(PageHandler&)> call) {
    engineRunner_.post([this, call = std::move(call)] {
      if (engine_) call(*engine_);
    });
  }

  void beginStop() {
    if (stopping_) return;
    stopping_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
    signals_.cancel(ignored);
    for (auto& [id, page] : pages_) page->close();
    for (auto* stream : httpStreams_) stream->socket().close(ignored);
    // Pages that do not answer the goodbye are not waited for.
    fallback_.expires_after(2s);
    fallback_.async_wait([this](beast::error_code ec) {
      if (!ec) loop_.stop();
    });
    finishStopIfIdle();
  }

  void finishStopIfIdle() {
    if (stopping_ && connections_ == 0) fallback_.cancel();
  }

  awaitable<void> acceptPages() {
    asio::steady_timer pause(loop_);
    auto wait = [&](std::chrono::milliseconds duration) -> awaitable<void> {
      pause.expires_after(duration);
      co_await pause.async_wait(use_tuple);
    };
    for (;;) {
      // While every connection is busy, further ones wait in the kernel's queue.
      while (slots_->full() && !slots_->anyWaiting() && acceptor_.is_open())
        co_await wait(acceptPause);
      auto [ec, socket] = co_await acceptor_.async_accept(use_tuple);
      if (ec) {
        if (!acceptor_.is_open()) co_return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory) {
          // A waiting connection gives its descriptor back; failing that, the newcomer is
          // taken with the spare and dropped, so that it stops making accept fail.
          if (!slots_->makeRoom() && !spare_.dropOneConnection(acceptor_))
            co_await wait(acceptPause);
        }
        continue;
      }
      // A waiting connection makes room once its grace is over; those waiting may also have
      // become busy meanwhile.
      while (slots_->full() && !slots_->makeRoom() && acceptor_.is_open()) co_await wait(roomPause);
      if (!acceptor_.is_open()) co_return;
      ++connections_;  // counted here, so that a stop already waits for it
      asio::co_spawn(loop_, serve(std::move(socket)), asio::detached);
    }
  }

  template <class Body>
  void addCommonHeaders(http::response<Body>& res, std::string_view cacheControl) {
    res.set("Content-Security-Policy", policy_);
    res.set("X-Content-Type-Options", "nosniff");
    // The page address carries the run's key; it must not leak through a Referer.
    res.set("Referrer-Policy", "no-referrer");
    res.set(http::field::cache_control, cacheControl);
  }

  http::response<http::string_body> answer(const http::request<http::string_body>& req) {
    auto reply = [&](http::status status, std::string body, std::string_view type,
                     std::string_view cache) {
      http::response<http::string_body> res{status, req.version()};
      res.set(http::field::content_type, type);
      addCommonHeaders(res, cache);
      res.keep_alive(req.keep_alive());
      if (req.method() != http::verb::head) res.body() = std::move(body);
      res.prepare_payload();
      return res;
    };

    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      auto res = reply(http::status::method_not_allowed, "Method not allowed\n",
                       "text/plain; charset=utf-8", "no-store");
      res.set(http::field::allow, "GET, HEAD");
      return res;
    }
    const std::string path(builtinPathFor(req.target()));
    if (path == "/index.html") {
      if (auto key = keyParameter(req.target())) {
        if (!redeem(*key)) return refuse(req, http::status::forbidden, spentKeyText);
        // Kept nowhere: the page keeps the pass for its own reloads, and takes the spent key
        // out of its address.
        auto res = reply(http::status::ok, pageWithPass_, "text/html; charset=utf-8", "no-store");
        if (req.method() == http::verb::head) res.content_length(pageWithPass_.size());
        return res;
      }
    }
    auto found = files_.find(path);
    if (found == files_.end()) {
      return reply(http::status::not_found, "Not found\n", "text/plain; charset=utf-8", "no-store");
    }
    const ServedFile& file = found->second;
    auto res = reply(http::status::ok, file.content, file.type,
                     file.hashedName ? "public, max-age=31536000, immutable" : "no-cache");
    if (req.method() == http::verb::head) res.content_length(file.content.size());
    return res;
  }

  http::response<http::string_body> refuse(const http::request<http::string_body>& req,
                                           http::status status = http::status::forbidden,
                                           std::string_view text = "Forbidden\n") {
    http::response<http::string_body> res{status, req.version()};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    addCommonHeaders(res, "no-store");
    res.keep_alive(false);
    res.body() = text;
    res.prepare_payload();
    return res;
  }

  // Ends the count of an accepted connection, whatever way its coroutine ends.
  struct ConnectionCount {
    Impl& face;
    explicit ConnectionCount(Impl& f) : face(f) {}
    ~ConnectionCount() {
      --face.connections_;
      if (face.destroying_) return;
      face.finishStopIfIdle();
    }
  };

  awaitable<void> serve(tcp::socket socket) {
    ConnectionCount counted(*this);
    beast::tcp_stream stream(std::move(socket));
    // Busy from the upgrade on, for as long as the page is open.
    HeldSlot slot(
        *slots_, [&stream] { stream.close(); },
        [&stream] {
          beast::error_code error;
          return stream.socket().available(error) > 0;
        });
    httpStreams_.insert(&stream);
    struct Forget {
      std::set<beast::tcp_stream*>& streams;
      beast::tcp_stream* stream;
      ~Forget() { streams.erase(stream); }
    } forget{httpStreams_, &stream};

    beast::flat_buffer buffer;
    for (bool first = true;; first = false) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(largestRequestBody);
      slot.waiting();
      if (!first && buffer.size() == 0) {
        stream.expires_after(requestTimeout);
        auto [quietError, n] = co_await stream.async_read_some(buffer.prepare(4096), use_tuple);
        if (quietError) break;
        buffer.commit(n);
      }
      stream.expires_after(headDeadline);
      auto [headError, head] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
      (void)head;
      if (headError) break;
      if (!parser.is_done()) {
        stream.expires_after(requestTimeout);
        auto [bodyError, body] = co_await http::async_read(stream, buffer, parser, use_tuple);
        (void)body;
        if (bodyError) break;
      }
      slot.busy();
      auto req = parser.release();

      if (req.count(http::field::host) > 1) {
        // A second Host line could be read by something in front and by us differently.
        auto res = refuse(req, http::status::bad_request, "Bad request\n");
        co_await http::async_write(stream, res, use_tuple);
        break;
      }
      bool hostOk = hostAllowed(req[http::field::host], port_);
      if (hostOk && websocket::is_upgrade(req)) {
        if (socketPathRequested(req.target()) &&
            passOffered(req[http::field::sec_websocket_protocol], pass_) &&
            originAllowed(req[http::field::origin], req[http::field::host]) && !stopping_) {
          httpStreams_.erase(&stream);
          co_await servePage(std::move(stream), std::move(req));
          co_return;
        }
        hostOk = false;
      }
      auto res = hostOk ? answer(req) : refuse(req);
      auto [writeError, written] = co_await http::async_write(stream, res, use_tuple);
      (void)written;
      if (writeError || !res.keep_alive() || stopping_) break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  awaitable<void> servePage(beast::tcp_stream stream, http::request<http::string_body> req) {
    stream.expires_never();
    auto page = std::make_shared<PageConnection>(std::move(stream));
    auto& ws = page->socket();
    // Pings keep a quiet page (a hidden window renders nothing) from timing out, and find
    // tabs that went away without a goodbye.
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = 60s;
    timeouts.keep_alive_pings = true;
    ws.set_option(timeouts);
    ws.set_option(websocket::stream_base::decorator([this](websocket::response_type& res) {
      res.set("Content-Security-Policy", policy_);
      res.set(http::field::sec_websocket_protocol, pageProtocol);
    }));
    ws.read_message_max(largestPageMessage);
    auto [acceptError] = co_await ws.async_accept(req, use_tuple);
    if (acceptError) co_return;

    PageId id = nextPage_++;
    pages_.emplace(id, page);
    toEngine([id](PageHandler& engine) { engine.pageConnected(id); });
    if (stopping_) page->close();

    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, size] = co_await ws.async_read(buffer, use_tuple);
      if (ec) break;
      if (ws.got_text()) {
        toEngine([id, text = beast::buffers_to_string(buffer.data())](PageHandler& engine) {
          engine.pageMessage(id, text);
        });
      }
      buffer.consume(size);
    }
    pages_.erase(id);
    toEngine([id](PageHandler& engine) { engine.pageDisconnected(id); });
  }

  Options options_;
  MakePageHandler makeEngine_;
  OneTimeKeys keys_;
  std::string key_;          // the printed address's
  std::string launcherKey_;  // the launcher page's, renewed whenever it is spent
  std::string pass_;         // what lets a page's socket in, for this run; never a key
  std::string pageWithPass_;
  std::filesystem::path launcherFile_;
  std::string policy_;
  std::uint16_t port_ = 0;
  std::map<std::string, ServedFile, std::less<>> files_;

  // Declared before the loops: coroutines that a forced stop leaves suspended are
  // destroyed with loop_ and still touch these.
  std::optional<ConnectionSlots> slots_;  // from listen() on
  SpareDescriptor spare_;
  std::map<PageId, std::shared_ptr<PageConnection>> pages_;
  std::set<beast::tcp_stream*> httpStreams_;
  PageId nextPage_ = 1;
  std::size_t connections_ = 0;  // accepted and not yet ended
  bool stopping_ = false;
  bool destroying_ = false;

  asio::io_context loop_{1};
  engine::EngineThread engineRunner_;
  tcp::acceptor acceptor_{loop_};
  asio::steady_timer fallback_{loop_};
  asio::signal_set signals_{loop_};
  std::unique_ptr<PageHandler> engine_;  // engine thread only
  std::exception_ptr engineFailure_;     // set on the engine thread before it ends
};

BrowserFace::BrowserFace(Options options, MakePageHandler makeEngine)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(makeEngine))) {}

BrowserFace::~BrowserFace() = default;

void BrowserFace::listen() {
  impl_->listen();
}
std::uint16_t BrowserFace::port() const {
  return impl_->port();
}
const std::string& BrowserFace::key() const {
  return impl_->key();
}

std::string BrowserFace::pageAddress() const {
  return impl_->pageAddress(impl_->key());
}

std::string BrowserFace::launcherAddress() const {
  if (impl_->launcherFile().empty()) return {};
  return "file://" + impl_->launcherFile().string();
}

void BrowserFace::run() {
  impl_->run();
}
void BrowserFace::stop() {
  impl_->stop();
}

}  // namespace zelk::host::browser
