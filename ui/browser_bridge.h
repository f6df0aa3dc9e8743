#pragma once

// The host bridge of the plain-browser face. The engine keeps the tokens and the launch flag
// in its own LocalStore ("zelk.tokens.v1", "zelk.autostart") and reaches the page through
// page-link messages: the page title carries the tray tooltip, `window.__tray` the menu, and
// the page's `__trayClick(id)` comes back to BrowserInterface as a tray choice. There is no native
// window, so showing and hiding it do nothing.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tracker/local_store.h"
#include "ui/host_bridge.h"

namespace zelk::ui {

class BrowserBridge final : public HostBridge {
 public:
  // Sends one page-link message (JSON text) to every connected page.
  using SendToPages = std::function<void(std::string message)>;

  static constexpr std::string_view tokensKey = "zelk.tokens.v1";
  static constexpr std::string_view autostartKey = "zelk.autostart";

  BrowserBridge(boost::asio::any_io_executor executor, tracker::LocalStore& store,
                SendToPages send);
  ~BrowserBridge() override;

  // A page has connected and said hello with its address's query text ("?autostarted") and its
  // notification permission. The first hello settles wasAutostarted(); every page is sent
  // the current title and tray, since a new page knows nothing yet.
  void pageHello(std::string_view query, std::string_view notificationPermission);

  std::shared_ptr<client::TokenStore> tokens() override;
  // Waits for the first page: only the page knows the address it was opened with.
  boost::asio::awaitable<bool> wasAutostarted() override;
  boost::asio::awaitable<void> showWindow(WindowSize size) override;
  boost::asio::awaitable<void> hideWindow() override;
  bool canHideWindow() const override { return false; }
  boost::asio::awaitable<void> setTray(std::vector<TrayItem> items, std::string tooltip) override;
  // Only when the page has permission already; the engine never asks for it.
  // A browser's notification carries the texts alone.
  boost::asio::awaitable<void> notify(std::string title, std::string body,
                                      std::vector<NoticeAction> actions) override;
  boost::asio::awaitable<void> openUrl(std::string url) override;
  Autostart& autostart() override;
  // Asks the page to close its window; the browser may refuse.
  boost::asio::awaitable<void> quit() override;

 private:
  class Tokens;
  class StoredAutostart;

  tracker::LocalStore& store_;
  SendToPages send_;
  std::shared_ptr<Tokens> tokens_;
  std::unique_ptr<StoredAutostart> autostart_;
  std::optional<bool> autostarted_;
  boost::asio::steady_timer firstHello_;
  std::string permission_ = "default";
  std::optional<std::string> titleMessage_;
  std::optional<std::string> trayMessage_;
  // Shared with the unsubscribe functions, which may outlive the bridge.
};

// Whether a location.search text ("?a=1&autostarted") names the parameter, whatever its
// value.
bool queryHasParameter(std::string_view query, std::string_view name);

}  // namespace zelk::ui
