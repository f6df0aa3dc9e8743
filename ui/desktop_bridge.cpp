/*
 * Turns interface requests into named commands with JSON arguments on one shared host channel, and
 * checks the answers it uses before they become C++ values. Control runs from a bridge method
 * through `call` to the channel's `invoke`; nothing here catches an exception, so a failed command
 * reaches the caller. Tray choices run the other way, from a channel listener to the handler.
 */
#include "ui/desktop_bridge.h"

#include <boost/json/string.hpp>

#include <utility>

#include "client/errors.h"
#include "ui/tray_item_json.h"

namespace zelk::ui {
namespace json = boost::json;
using boost::asio::awaitable;

namespace {

awaitable<json::value> call(HostChannel& channel, std::string_view name, json::object args) {
  return channel.invoke(std::string(name), std::move(args));
}
awaitable<json::value> call(HostChannel& channel, std::string_view name) {
  return channel.invoke(std::string(name), json::object());
}

// The host answered something that is not the boolean this command promises; treated like
// a refusal, so callers handle it the same way.
bool asBool(const json::value& answer, std::string_view command) {
  // No conversion is tried: null, 0 or the text "true" all end in the exception.
  if (!answer.is_bool())
    throw HostRejection(std::string(command) + " did not answer with a boolean");
  return answer.get_bool();
}

}  // namespace

// Shares ownership of the channel, because `tokens()` hands this object out as a shared pointer
// that may outlive the bridge.
class DesktopBridge::Tokens final : public client::TokenStore {
 public:
  explicit Tokens(std::shared_ptr<HostChannel> channel) : channel_(std::move(channel)) {}

  awaitable<std::optional<client::TokenPair>> get() override {
    json::value answer = co_await call(*channel_, host_command::getToken);
    // Null and empty text both mean that no tokens are stored. A number or an object raises
    // ParseError instead, so a malformed record is not mistaken for a missing one.
    if (answer.is_null()) co_return std::nullopt;
    if (!answer.is_string()) throw client::ParseError("the stored token record is not text");
    const json::string& text = answer.get_string();
    if (text.empty()) co_return std::nullopt;
    co_return client::TokenPair::parse(std::string_view(text));
  }
  awaitable<void> set(client::TokenPair tokens) override {
    json::object args{{"value", tokens.serialize()}};
    co_await call(*channel_, host_command::storeToken, std::move(args));
  }
  awaitable<void> clear() override { co_await call(*channel_, host_command::clearToken); }

 private:
  std::shared_ptr<HostChannel> channel_;
};

// Holds a plain reference to the channel, unlike the token store: the bridge owns this object and
// lends it out only by reference, so it must not be used once the bridge is gone.
class DesktopBridge::HostAutostart final : public HostBridge::Autostart {
 public:
  explicit HostAutostart(HostChannel& channel) : channel_(channel) {}
  awaitable<bool> isEnabled() override {
    co_return asBool(co_await call(channel_, host_command::autostartIsEnabled),
                     host_command::autostartIsEnabled);
  }
  awaitable<void> set(bool on) override {
    co_await call(channel_, on ? host_command::autostartEnable : host_command::autostartDisable);
  }

 private:
  HostChannel& channel_;
};

// Both helpers are built from the member `channel_`, since the parameter has already been moved
// from. This relies on `channel_` being declared before them, which also destroys it after the
// autostart helper that refers to it.
DesktopBridge::DesktopBridge(std::shared_ptr<HostChannel> channel)
    : channel_(std::move(channel)),
      tokens_(std::make_shared<Tokens>(channel_)),
      autostart_(std::make_unique<HostAutostart>(*channel_)) {}

// Defined here because destroying the unique pointer needs the full HostAutostart type, which the
// header only declares.
DesktopBridge::~DesktopBridge() = default;

std::shared_ptr<client::TokenStore> DesktopBridge::tokens() {
  return tokens_;
}

awaitable<bool> DesktopBridge::wasAutostarted() {
  co_return asBool(co_await call(*channel_, host_command::wasAutostarted),
                   host_command::wasAutostarted);
}

awaitable<void> DesktopBridge::showWindow(WindowSize size) {
  // The size comes first so that the placement computes the corner for the size the window
  // is about to have, and the window appears only once it stands in its place.
  // (Arguments are built before each co_await: GCC 12 miscompiles braced lists inside one.)
  json::object args{{"width", size.width}, {"height", size.height}};
  co_await call(*channel_, host_command::setWindowSize, std::move(args));
  co_await call(*channel_, host_command::positionNearTray);
  co_await call(*channel_, host_command::showWindow);
  co_await call(*channel_, host_command::focusWindow);
}

awaitable<void> DesktopBridge::hideWindow() {
  co_await call(*channel_, host_command::hideWindow);
}

awaitable<void> DesktopBridge::setTray(std::vector<TrayItem> items, std::string tooltip) {
  json::object args{{"items", toJson(items)}, {"tooltip", std::move(tooltip)}};
  co_await call(*channel_, host_command::setTrayState, std::move(args));
}

HostBridge::Unsubscribe DesktopBridge::onTrayAction(TrayHandler handler) {
  return channel_->listen(std::string(host_command::trayAction),
                          [handler = std::move(handler)](const json::value& payload) {
                            // A payload that is not text is dropped without calling the handler.
                            if (payload.is_string()) handler(std::string(payload.get_string()));
                          });
}

// Asks for permission only when it is not already granted. Any reply to that request other than
// the exact text "granted" ends the call quietly, with no notification and no error.
awaitable<void> DesktopBridge::notify(std::string title, std::string body) {
  bool permitted = asBool(co_await call(*channel_, host_command::notificationPermissionGranted),
                          host_command::notificationPermissionGranted);
  if (!permitted) {
    json::value answer = co_await call(*channel_, host_command::requestNotificationPermission);
    permitted = answer.is_string() && answer.get_string() == "granted";
  }
  if (!permitted) co_return;
  json::object args{{"title", std::move(title)}, {"body", std::move(body)}};
  co_await call(*channel_, host_command::showNotification, std::move(args));
}

awaitable<void> DesktopBridge::openUrl(std::string url) {
  json::object args{{"url", std::move(url)}};
  co_await call(*channel_, host_command::openUrl, std::move(args));
}

HostBridge::Autostart& DesktopBridge::autostart() {
  return *autostart_;
}

awaitable<void> DesktopBridge::quit() {
  co_await call(*channel_, host_command::quitApp);
}

}  // namespace zelk::ui
