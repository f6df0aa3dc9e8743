#pragma once

// The StatusNotifierItem half of the tray: the item (org.kde.StatusNotifierItem) and its
// menu (com.canonical.dbusmenu), exported over GDBus and registered with the watcher every
// time the watcher's name appears on the bus.

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "host/common/outcome.h"
#include "host/common/placement.h"
#include "host/common/tray_menu.h"

namespace zelk::host {

inline constexpr const char* statusNotifierWatcherName = "org.kde.StatusNotifierWatcher";

class StatusNotifierItem {
 public:
  using ActionHandler = std::function<void(const std::string& id)>;

  // `menu` outlives the item; the item only reads it.
  StatusNotifierItem(GDBusConnection* bus, const TrayMenu& menu, ActionHandler onAction);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Takes the item's bus name, exports both objects and starts watching for the watcher.
  Outcome<> publish();

  // Tell the desktop; the menu is re-read from `menu`.
  void tooltipChanged(const std::string& tooltip);
  void menuChanged();

  // Where the desktop last said a click on the icon was, in its screen pixels; nullopt before
  // any, and for hosts that give no place (they send 0, 0).
  std::optional<ScreenPoint> lastClick() const { return lastClick_; }
  // Whether a watcher has taken the item and says a tray (a host) is there to show it.
  bool shown() const { return registered_ && hostPresent_; }

 private:
  static void onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer self);
  static void onRegistered(GObject* bus, GAsyncResult* result, gpointer self);
  static void onHostAnswer(GObject* bus, GAsyncResult* result, gpointer self);
  static void onHostRegistered(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant*, gpointer self);
  static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*,
                                 const gchar* interface, const gchar* property, GError** error,
                                 gpointer self);

  GVariant* itemProperty(const std::string& name);
  GVariant* menuProperty(const std::string& name);
  GVariant* toolTip() const;
  GVariant* iconPixmaps() const;
  GVariant* layout(std::int32_t parent, int depth) const;
  GVariant* entryProperties(std::int32_t id) const;
  void menuEvent(std::int32_t id, const std::string& event);
  void emit(const char* path, const char* interface, const char* signal, GVariant* arguments);

  GDBusConnection* bus_;
  const TrayMenu& menu_;
  ActionHandler onAction_;
  std::string busName_;
  std::string tooltip_ = "Zelk";
  GDBusNodeInfo* itemInfo_ = nullptr;
  GDBusNodeInfo* menuInfo_ = nullptr;
  guint itemRegistration_ = 0;
  guint menuRegistration_ = 0;
  guint watch_ = 0;
  guint hostSignal_ = 0;
  // Cancelled with the item, so no answer from the watcher reaches it after it is gone.
  GCancellable* pending_ = nullptr;
  bool ownsName_ = false;
  bool registered_ = false;
  bool hostPresent_ = false;
  std::optional<ScreenPoint> lastClick_;
};

}  // namespace zelk::host
