#pragma once

// The XEmbed half of the tray, for an X desktop without a StatusNotifierWatcher: a
// GtkStatusIcon, "open" on a left click, the menu at the cursor on a right click.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "host/common/placement.h"
#include "host/common/tray_menu.h"

namespace zelk::host {

class XembedTrayIcon {
 public:
  using ActionHandler = std::function<void(const std::string& id)>;

  // `menu` outlives the icon; the icon only reads it.
  XembedTrayIcon(const TrayMenu& menu, ActionHandler onAction);
  ~XembedTrayIcon();
  XembedTrayIcon(const XembedTrayIcon&) = delete;
  XembedTrayIcon& operator=(const XembedTrayIcon&) = delete;

  void tooltipChanged(const std::string& tooltip);
  // Builds a new GtkMenu from `menu`; the old one is dropped.
  void menuChanged();

  // Whether an X tray has taken the icon; until one does, nothing shows it.
  bool embedded() const;
  // The middle of the icon in the tray, in GDK's screen coordinates; nullopt while not docked.
  std::optional<ScreenPoint> position() const;

 private:
  static void onActivate(GtkStatusIcon*, gpointer self);
  static void onPopupMenu(GtkStatusIcon*, guint button, guint time, gpointer self);
  static void onEntryActivated(GtkMenuItem* widget, gpointer self);

  const TrayMenu& menu_;
  ActionHandler onAction_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* gtkMenu_ = nullptr;
};

}  // namespace zelk::host
