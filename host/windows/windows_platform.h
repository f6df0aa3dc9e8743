#pragma once

// HostPlatform over Win32: the window, the tray, the Credential Manager, the Run key, the
// tray's balloons as notifications and the shell's default handlers for addresses.

#include <functional>

#include "host/common/host_platform.h"
#include "host/windows/launch_at_login.h"
#include "host/windows/main_window.h"
#include "host/windows/tray_icon.h"

namespace zelk::host::windows {

class WindowsPlatform final : public HostPlatform {
 public:
  // `focusPage` moves the keyboard focus into the web view once the window has it; `quit`
  // ends the program with status 0.
  WindowsPlatform(MainWindow& window, TrayIcon& tray, LaunchAtLogin launchAtLogin,
                  std::function<void()> focusPage, std::function<void()> quit);

  Outcome<std::optional<std::string>> getToken() override;
  Outcome<> storeToken(const std::string& value) override;
  Outcome<> clearToken() override;
  bool wasAutostarted() override;
  Outcome<> positionNearTray() override;
  Outcome<> setTrayState(const std::vector<ui::TrayItem>& items,
                         const std::string& tooltip) override;
  void quitApp() override;

  Outcome<> setWindowSize(int width, int height) override;
  Outcome<> showWindow() override;
  Outcome<> focusWindow() override;
  Outcome<> hideWindow() override;

  Outcome<bool> autostartIsEnabled() override;
  Outcome<> autostartEnable() override;
  Outcome<> autostartDisable() override;

  Outcome<bool> notificationPermissionGranted() override;
  Outcome<std::string> requestNotificationPermission() override;
  Outcome<> showNotification(const std::string& title, const std::string& body) override;
  Outcome<> openUrl(const std::string& url) override;

 private:
  MainWindow& window_;
  TrayIcon& tray_;
  LaunchAtLogin launchAtLogin_;
  std::function<void()> focusPage_;
  std::function<void()> quit_;
};

// This process's arguments, the program path first; an argument that is not valid UTF-16
// is left out (it can never be the flag).
std::vector<std::string> processArguments();

// Opens an address that passed isOpenableAddress in its default handler.
Outcome<> openInDefaultHandler(const std::string& url);

}  // namespace zelk::host::windows
