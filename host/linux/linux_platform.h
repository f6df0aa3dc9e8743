#pragma once

// The GTK face's answers to the host calls: each member makes the system calls for one
// command or shell operation and answers with a value. All on the main thread but launch at
// login, which only reads and writes its entry's files and runs on a worker.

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
  // The pieces it answers with belong to the shell and outlive this.
  LinuxPlatform(MainWindow& window, Tray& tray, SecretVault& vault,
                DesktopNotifications& notifications, LaunchAtLogin launchAtLogin,
                std::vector<std::string> arguments, std::function<void()> quit);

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
  Tray& tray_;
  SecretVault& vault_;
  DesktopNotifications& notifications_;
  const LaunchAtLogin launchAtLogin_;
  const std::vector<std::string> arguments_;  // this process's, the program path first
  std::function<void()> quit_;
};

// Hands `url` to the desktop's default handler; the window system's reason when it cannot.
Outcome<> openInDefaultHandler(const std::string& url);

}  // namespace zelk::host
