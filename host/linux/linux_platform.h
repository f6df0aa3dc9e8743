#pragma once

// The GTK face's answers to the host calls: each member makes the system calls for one
// command or shell operation, on the main thread, and answers with a value. Launch at login
// runs on a worker thread of its own per call.

#include <functional>
#include <string>
#include <vector>

#include "host/common/host_platform.h"
#include "host/linux/autostart.h"
#include "host/linux/desktop_notifications.h"
#include "host/linux/main_window.h"
#include "host/linux/secret_vault.h"
#include "host/linux/tray.h"

namespace zelk::host {

class LinuxPlatform final : public HostPlatform {
 public:
  struct Parts {
    MainWindow& window;
    Tray& tray;
    SecretVault& vault;
    DesktopNotifications& notifications;
    LaunchAtLogin launchAtLogin;
    std::vector<std::string> arguments;  // this process's, the program path first
    std::function<void()> quit;          // ends the main loop with status 0
  };

  explicit LinuxPlatform(Parts parts);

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

  void autostartIsEnabled(Reply<bool> reply) override;
  void autostartEnable(Reply<> reply) override;
  void autostartDisable(Reply<> reply) override;

  Outcome<bool> notificationPermissionGranted() override;
  Outcome<std::string> requestNotificationPermission() override;
  Outcome<> showNotification(const std::string& title, const std::string& body) override;
  Outcome<> openUrl(const std::string& url) override;

 private:
  Parts parts_;
};

// Hands `url` to the desktop's default handler; the window system's reason when it cannot.
Outcome<> openInDefaultHandler(const std::string& url);

}  // namespace zelk::host
