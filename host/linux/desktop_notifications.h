#pragma once

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications.Notify) on the session bus, under the application name
// "Zelk" with the desktop-entry hint, so the desktop groups them with the program. Main
// thread.

#include <gio/gio.h>

#include <string>
#include <string_view>

#include "host/common/outcome.h"

namespace zelk::host {

class DesktopNotifications {
 public:
  // The page's permission state: the program grants it from the start, without asking.
  static constexpr std::string_view permission = "granted";

  DesktopNotifications();
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Sends the notification without waiting for the daemon (which the bus may first have to
  // start), so the window never freezes on it. Rejected only when there is no session bus;
  // a daemon that refuses later is passed over, as nobody could act on it.
  Outcome<> show(const std::string& title, const std::string& body);

 private:
  GDBusConnection* bus_ = nullptr;
  std::string busError_;
};

}  // namespace zelk::host
