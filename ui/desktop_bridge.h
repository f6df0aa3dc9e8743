#pragma once

// The host bridge inside the native desktop host: each member becomes one or more calls on
// the host's command channel. It keeps no state of its own; the host holds the tokens, the
// tray and the window.

#include <memory>

#include "ui/host_bridge.h"
#include "ui/host_channel.h"

namespace zelk::ui {

class DesktopBridge final : public HostBridge {
 public:
  explicit DesktopBridge(std::shared_ptr<HostChannel> channel);
  ~DesktopBridge() override;

  std::shared_ptr<client::TokenStore> tokens() override;
  boost::asio::awaitable<bool> wasAutostarted() override;
  boost::asio::awaitable<void> showWindow(WindowSize size) override;
  boost::asio::awaitable<void> hideWindow() override;
  boost::asio::awaitable<void> setTray(std::vector<TrayItem> items, std::string tooltip) override;
  Unsubscribe onTrayAction(TrayHandler handler) override;
  boost::asio::awaitable<void> notify(std::string title, std::string body) override;
  boost::asio::awaitable<void> openUrl(std::string url) override;
  Autostart& autostart() override;
  boost::asio::awaitable<void> quit() override;

 private:
  class Tokens;
  class HostAutostart;
  std::shared_ptr<HostChannel> channel_;
  std::shared_ptr<Tokens> tokens_;
  std::unique_ptr<HostAutostart> autostart_;
};

}  // namespace zelk::ui
