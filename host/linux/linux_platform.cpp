/*
 * Passes host calls on to the window, tray, vault and notification objects, which Parts holds by
 * reference, so they must outlive this one. Most calls return their Outcome directly; the
 * autostart ones answer later through a Reply, from a detached thread.
 */
#include "host/linux/linux_platform.h"

#include <gio/gio.h>

#include <thread>

#include "host/common/launch_arguments.h"

namespace zelk::host {

LinuxPlatform::LinuxPlatform(Parts parts) : parts_(std::move(parts)) {}

Outcome<std::optional<std::string>> LinuxPlatform::getToken() {
  return parts_.vault.read();
}

Outcome<> LinuxPlatform::storeToken(const std::string& value) {
  return parts_.vault.write(value);
}

Outcome<> LinuxPlatform::clearToken() {
  return parts_.vault.clear();
}

bool LinuxPlatform::wasAutostarted() {
  // The qualifier is needed: unqualified, the name would find this member, which takes no
  // arguments.
  return host::wasAutostarted(parts_.arguments);
}

Outcome<> LinuxPlatform::positionNearTray() {
  return parts_.window.positionNearTray();
}

Outcome<> LinuxPlatform::setTrayState(const std::vector<ui::TrayItem>& items,
                                      const std::string& tooltip) {
  return parts_.tray.setState(items, tooltip);
}

void LinuxPlatform::quitApp() {
  parts_.quit();
}

Outcome<> LinuxPlatform::setWindowSize(int width, int height) {
  return parts_.window.setSize(width, height);
}

Outcome<> LinuxPlatform::showWindow() {
  return parts_.window.show();
}

Outcome<> LinuxPlatform::focusWindow() {
  return parts_.window.focus();
}

Outcome<> LinuxPlatform::hideWindow() {
  return parts_.window.hide();
}

// The entry lives in files: reading and writing them never holds up the window.
void LinuxPlatform::autostartIsEnabled(Reply<bool> reply) {
  // The thread works on its own copy of the entry and does not capture `this`, so it does not need
  // the platform to stay alive. The reply is called on that thread, not the caller's.
  std::thread([entry = parts_.launchAtLogin, reply = std::move(reply)] {
    reply(entry.isEnabled());
  }).detach();
}

void LinuxPlatform::autostartEnable(Reply<> reply) {
  std::thread([entry = parts_.launchAtLogin, reply = std::move(reply)] {
    reply(entry.enable());
  }).detach();
}

void LinuxPlatform::autostartDisable(Reply<> reply) {
  std::thread([entry = parts_.launchAtLogin, reply = std::move(reply)] {
    reply(entry.disable());
  }).detach();
}

Outcome<bool> LinuxPlatform::notificationPermissionGranted() {
  // A fixed answer, with nothing asked of the desktop; a failure can only show in
  // showNotification's Outcome.
  return true;
}

Outcome<std::string> LinuxPlatform::requestNotificationPermission() {
  return std::string(DesktopNotifications::permission);
}

Outcome<> LinuxPlatform::showNotification(const std::string& title, const std::string& body) {
  return parts_.notifications.show(title, body);
}

Outcome<> LinuxPlatform::openUrl(const std::string& url) {
  return openInDefaultHandler(url);
}

Outcome<> openInDefaultHandler(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return done();
  // Copied before g_clear_error frees the message; the fixed text covers a failure that set no
  // error.
  std::string reason = error ? error->message : "no handler for the address";
  g_clear_error(&error);
  return Rejection{reason};
}

}  // namespace zelk::host
