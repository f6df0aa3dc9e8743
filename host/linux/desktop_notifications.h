#pragma once

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications.Notify) on the session bus, under the application name
// "Zelk" with the desktop-entry hint and the program's own icon, so the desktop groups them
// with the program and shows its picture even from a build tree. A notification's actions
// are offered as the daemon's actions ("default" being a click on it); the daemon's
// ActionInvoked for one of ours is handed to `onAction` with the action's key. Main thread.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/outcome.h"
#include "ui/notice_action.h"

namespace zelk::host {

class DesktopNotifications {
 public:
  using ActionHandler = std::function<void(std::string key)>;

  // The page's permission state: the program grants it from the start, without asking.
  static constexpr std::string_view permission = "granted";

  explicit DesktopNotifications(ActionHandler onAction = nullptr);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Sends the notification without waiting for the daemon (which the bus may first have to
  // start), so the window never freezes on it. Rejected only when there is no session bus;
  // a daemon that refuses later is passed over, as nobody could act on it.
  Outcome<> show(const std::string& title, const std::string& body,
                 const std::vector<ui::NoticeAction>& actions = {});

 private:
  static void onShown(GObject* source, GAsyncResult* result, gpointer self);
  static void onSignal(GDBusConnection*, const char*, const char*, const char*, const char* member,
                       GVariant* parameters, gpointer self);

  ActionHandler onAction_;
  GDBusConnection* bus_ = nullptr;
  std::string busError_;
  GCancellable* cancellable_;
  unsigned subscription_ = 0;
  // The daemon's ids of our notifications that carry actions, until the daemon closes them;
  // another program's ActionInvoked is not ours to act on.
  std::set<std::uint32_t> withActions_;
};

}  // namespace zelk::host
