#pragma once

// The tray icon and its menu. When a StatusNotifierWatcher is on the session bus (KDE,
// XFCE, Cinnamon, GNOME with the AppIndicator extension) the icon is a StatusNotifierItem
// with a com.canonical.dbusmenu menu; otherwise it is an XEmbed icon (GtkStatusIcon) for an
// X tray. A watcher that turns up later (a panel starting after the program at login) takes
// the icon over, and one that restarts gets the item registered again.
//
// A left click (Activate) reports "open"; the menu opens on a right click once the interface
// has sent one. Main thread only, inside the GTK main loop.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/common/outcome.h"
#include "host/common/placement.h"
#include "ui/tray_items.h"

namespace zelk::host {

class Tray {
 public:
  // Told the id of each chosen entry, and "open" for a click on the icon itself.
  using ActionHandler = std::function<void(const std::string& id)>;
  enum class Kind { none, statusNotifier, xembed };

  explicit Tray(ActionHandler onAction);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Puts the icon up with the tooltip "Zelk" and no menu. A rejection means no tray icon can
  // exist, which the program treats as a failed start.
  Outcome<> create();
  // Rebuilds the whole menu and sets the tooltip, cut to 128 UTF-16 code units; "tray not
  // ready" before create() or after remove().
  Outcome<> setState(const std::vector<ui::TrayItem>& items, const std::string& tooltip);
  // Takes the icon away (at quit).
  void remove();

  Kind kind() const;

  // Whether a tray shows the icon: a StatusNotifierWatcher with a tray took the item, or an X
  // tray docked the XEmbed icon. Without one (stock GNOME) the icon exists for nobody.
  bool shown() const;
  // Where the icon is, in GDK's screen coordinates (logical pixels): the last click's place
  // that the desktop gave, or the docked XEmbed icon's middle; nullopt when unknown.
  std::optional<ScreenPoint> iconPosition() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelk::host
