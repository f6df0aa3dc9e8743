#pragma once

// The interface's HostBridge inside a native desktop program: each member is one typed call
// onto the host's main thread (MainThread::onMain) over the platform's HostPlatform, or onto a
// worker for launch at login. Arguments are checked here, before they reach a platform: a
// token text that does not fit the vault, an address the desktop must not open.
//
// The sign-in tokens are read from the vault once per run and kept here; every store and
// clear is written through. (Reading the vault is a Secret Service or Credential Manager
// round trip on the main thread, and the client asks for the tokens before every request.)
//
// Made, used and destroyed on the engine thread.

#include <memory>

#include "host/common/host_platform.h"
#include "host/common/main_thread.h"
#include "ui/host_bridge.h"

namespace zelk::host {

// The names the engine's calls carry in their rejection texts: the host commands' own names,
// and the shell's operations.
namespace command {
inline constexpr std::string_view getToken = "get_token";
inline constexpr std::string_view storeToken = "store_token";
inline constexpr std::string_view clearToken = "clear_token";
inline constexpr std::string_view wasAutostarted = "was_autostarted";
inline constexpr std::string_view positionNearTray = "position_near_tray";
inline constexpr std::string_view setTrayState = "set_tray_state";
inline constexpr std::string_view quitApp = "quit_app";
inline constexpr std::string_view showWindow = "show_window";
inline constexpr std::string_view hideWindow = "hide_window";
inline constexpr std::string_view autostartIsEnabled = "autostart_is_enabled";
inline constexpr std::string_view autostartEnable = "autostart_enable";
inline constexpr std::string_view autostartDisable = "autostart_disable";
inline constexpr std::string_view showNotification = "show_notification";
inline constexpr std::string_view openUrl = "open_url";
}  // namespace command

// The tray's tooltip field, in UTF-16 code units: Windows keeps 127 and a NUL, and the same
// cut on every desktop keeps the tray's words alike.
inline constexpr std::size_t trayTooltipUnits = 127;

class DesktopBridge final : public ui::HostBridge {
 public:
  DesktopBridge(MainThread& mainThread, HostPlatform& platform);
  ~DesktopBridge() override;

  std::shared_ptr<client::TokenStore> tokens() override;
  bool tellsAway() const override { return true; }
  boost::asio::awaitable<bool> wasAutostarted() override;
  boost::asio::awaitable<void> showWindow(ui::WindowSize size) override;
  boost::asio::awaitable<void> hideWindow() override;
  boost::asio::awaitable<void> setTray(std::vector<ui::TrayItem> items,
                                       std::string tooltip) override;
  boost::asio::awaitable<void> notify(std::string title, std::string body) override;
  boost::asio::awaitable<void> openUrl(std::string url) override;
  Autostart& autostart() override;
  boost::asio::awaitable<void> quit() override;

 private:
  class VaultTokens;
  class LaunchAtLogin;
  MainThread& main_;
  HostPlatform& platform_;
  std::shared_ptr<VaultTokens> tokens_;
  std::unique_ptr<LaunchAtLogin> autostart_;
};

}  // namespace zelk::host
