/*
 * Answers host calls by passing each to the window, tray, vault, notification or login piece and
 * returning its outcome unchanged, so a rejection reaches the caller with its own reason. The
 * login piece, arguments and quit callback are moved in; the rest are borrowed references.
 * Notification permission is answered here without asking the desktop, and addresses go to GIO
 * through a free function that needs no platform object.
 */
#include "host/linux/linux_platform.h"

#include <gio/gio.h>

#include "host/common/launch_arguments.h"

namespace zelk::host {

LinuxPlatform::LinuxPlatform(MainWindow& window, Tray& tray, SecretVault& vault,
                             DesktopNotifications& notifications, LaunchAtLogin launchAtLogin,
                             std::vector<std::string> arguments, std::function<void()> quit)
    : window_(window),
      tray_(tray),
      vault_(vault),
      notifications_(notifications),
      launchAtLogin_(std::move(launchAtLogin)),
      arguments_(std::move(arguments)),
      quit_(std::move(quit)) {}

Outcome<std::optional<std::string>> LinuxPlatform::getToken() {
  return vault_.read();
}

Outcome<> LinuxPlatform::storeToken(const std::string& value) {
  return vault_.write(value);
}

Outcome<> LinuxPlatform::clearToken() {
  return vault_.clear();
}

bool LinuxPlatform::wasAutostarted() {
  // The qualifier is needed: a bare name would find this member, which takes no arguments.
  return host::wasAutostarted(arguments_);
}

Outcome<> LinuxPlatform::positionNearTray() {
  return window_.positionNearTray();
}

Outcome<> LinuxPlatform::setTrayState(const std::vector<ui::TrayItem>& items,
                                      const std::string& tooltip) {
  return tray_.setState(items, tooltip);
}

void LinuxPlatform::quitApp() {
  // Called unchecked, so the constructor must be given a non-empty callback.
  quit_();
}

Outcome<> LinuxPlatform::setWindowSize(int width, int height) {
  return window_.setSize(width, height);
}

Outcome<> LinuxPlatform::showWindow() {
  // Success may mean only that the showing is held until the content has drawn or its time budget
  // is spent.
  return window_.show();
}

Outcome<> LinuxPlatform::focusWindow() {
  return window_.focus();
}

Outcome<> LinuxPlatform::hideWindow() {
  return window_.hide();
}

Outcome<bool> LinuxPlatform::autostartIsEnabled() {
  return launchAtLogin_.isEnabled();
}

Outcome<> LinuxPlatform::autostartEnable() {
  return launchAtLogin_.enable();
}

Outcome<> LinuxPlatform::autostartDisable() {
  return launchAtLogin_.disable();
}

Outcome<bool> LinuxPlatform::notificationPermissionGranted() {
  // Must agree with DesktopNotifications::permission, which answers the request below.
  return true;
}

Outcome<std::string> LinuxPlatform::requestNotificationPermission() {
  return std::string(DesktopNotifications::permission);
}

Outcome<> LinuxPlatform::showNotification(const std::string& title, const std::string& body) {
  return notifications_.show(title, body);
}

Outcome<> LinuxPlatform::openUrl(const std::string& url) {
  return openInDefaultHandler(url);
}

Outcome<> openInDefaultHandler(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return done();
  // The message is copied because g_clear_error frees the error that owns it.
  std::string reason = error ? error->message : "no handler for the address";
  g_clear_error(&error);
  return Rejection{reason};
}

}  // namespace zelk::host
