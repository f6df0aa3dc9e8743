/*
 * Does a host's work with a LocalStore and messages to the pages. Sign-in tokens and the autostart
 * flag are records in the store; title, tray, notices, links and closing go out as JSON through
 * send_. pageHello brings in what only a page knows: it releases wasAutostarted and settles
 * whether notify sends anything.
 */
#include "ui/browser_bridge.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <utility>
#include <vector>

#include "engine/note.h"
#include "ui/tray_item_json.h"

namespace zelk::ui {
namespace json = boost::json;
using boost::asio::awaitable;

namespace {

// Gives -1 for anything but a hex digit, which lets formDecode leave a malformed escape as it
// stands.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded decoding of one name.
std::string formDecode(std::string_view text) {
  std::string out;
  // An escape needs both digits inside the text, so a cut-off "%4" is copied literally. "%41"
  // gives 4 * 16 + 1 = 65, the letter A, and i skips the two digits.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
               hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

bool queryHasParameter(std::string_view query, std::string_view name) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    // Decoding comes after the split, so an encoded & or = cannot cut a name short. Without '=',
    // substr takes the whole pair: "?a=1&autostarted" yields "a", then "autostarted".
    if (formDecode(pair.substr(0, pair.find('='))) == name) return true;
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return false;
}

class BrowserBridge::Tokens final : public client::TokenStore {
 public:
  explicit Tokens(tracker::LocalStore& store) : store_(store) {}

  // A record that cannot be read or parsed reads as signed out rather than stopping the start.
  awaitable<std::optional<client::TokenPair>> get() override {
    std::optional<std::string> text = store_.load(tokensKey);
    if (!text) co_return std::nullopt;
    try {
      co_return client::TokenPair::parse(*text);
    } catch (const std::exception& failure) {
      engine::note("reading the sign-in", failure.what());
      co_return std::nullopt;
    }
  }
  awaitable<void> set(client::TokenPair tokens) override {
    store_.save(tokensKey, tokens.serialize());
    co_return;
  }
  // A failed removal is passed on: tokens left behind after a sign-out must not pass
  // silently.
  awaitable<void> clear() override {
    store_.remove(tokensKey);
    co_return;
  }

 private:
  tracker::LocalStore& store_;
};

class BrowserBridge::StoredAutostart final : public HostBridge::Autostart {
 public:
  explicit StoredAutostart(tracker::LocalStore& store) : store_(store) {}
  // With no record the empty optional differs from "1", so autostart reads as off.
  awaitable<bool> isEnabled() override { co_return store_.load(autostartKey) == "1"; }
  awaitable<void> set(bool on) override {
    store_.save(autostartKey, on ? "1" : "0");
    co_return;
  }

 private:
  tracker::LocalStore& store_;
};

// Both helpers keep only a reference to the store, so it must outlive the bridge and every holder
// of tokens(). firstHello_ practically never expires; cancelling it is the signal.
BrowserBridge::BrowserBridge(boost::asio::any_io_executor executor, tracker::LocalStore& store,
                             SendToPages send)
    : store_(store),
      send_(std::move(send)),
      tokens_(std::make_shared<Tokens>(store)),
      autostart_(std::make_unique<StoredAutostart>(store)),
      firstHello_(executor, boost::asio::steady_timer::time_point::max()) {}

BrowserBridge::~BrowserBridge() = default;

void BrowserBridge::pageHello(std::string_view query, std::string_view notificationPermission) {
  permission_ = std::string(notificationPermission);
  // A later page's query cannot change the answer. The flag is set before the cancel, so the woken
  // waiter finds it.
  if (!autostarted_) {
    autostarted_ = queryHasParameter(query, "autostarted");
    firstHello_.cancel();
  }
  if (titleMessage_) send_(*titleMessage_);
  if (trayMessage_) send_(*trayMessage_);
}

std::shared_ptr<client::TokenStore> BrowserBridge::tokens() {
  return tokens_;
}

awaitable<bool> BrowserBridge::wasAutostarted() {
  // Cancelling wakes only waits already pending, so the flag is tested first and an earlier hello
  // is answered at once. The cancellation lands in woken instead of being thrown.
  while (!autostarted_) {
    boost::system::error_code woken;
    co_await firstHello_.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, woken));
  }
  co_return *autostarted_;
}

awaitable<void> BrowserBridge::showWindow(WindowSize) {
  co_return;
}
awaitable<void> BrowserBridge::hideWindow() {
  co_return;
}

awaitable<void> BrowserBridge::setTray(std::vector<TrayItem> items, std::string tooltip) {
  // Both texts are kept as well as sent, so pageHello can repeat them to a page that connects
  // later.
  titleMessage_ = json::serialize(json::object{{"type", "title"}, {"text", "Zelk · " + tooltip}});
  trayMessage_ = json::serialize(json::object{{"type", "tray"}, {"items", toJson(items)}});
  send_(*titleMessage_);
  send_(*trayMessage_);
  co_return;
}

awaitable<void> BrowserBridge::notify(std::string title, std::string body,
                                      std::vector<NoticeAction>) {
  if (permission_ == "granted")
    send_(json::serialize(json::object{{"type", "notify"}, {"title", title}, {"body", body}}));
  co_return;
}

awaitable<void> BrowserBridge::openUrl(std::string url) {
  send_(json::serialize(json::object{{"type", "openUrl"}, {"url", url}}));
  co_return;
}

HostBridge::Autostart& BrowserBridge::autostart() {
  return *autostart_;
}

awaitable<void> BrowserBridge::quit() {
  send_(R"({"type":"close"})");
  co_return;
}

}  // namespace zelk::ui
