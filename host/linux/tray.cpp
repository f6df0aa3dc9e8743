/*
 * Puts the program's icon in the desktop's tray through one of two faces: a status notifier item
 * when a watcher owns the bus name, otherwise an XEmbed icon. create picks the face, and setState,
 * which needs a successful create first, updates the menu and tooltip and tells whichever face is
 * up. While the XEmbed icon stands in, a name watch waits for a watcher and swaps the faces.
 * remove and destruction both end in Impl::release.
 */
#include "host/linux/tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <utility>

#include "host/common/host_platform.h"
#include "host/common/tray_menu.h"
#include "host/common/utf16_text.h"
#include "host/linux/tray_status_notifier.h"
#include "host/linux/tray_xembed.h"

namespace zelk::host {
namespace {

// The size of the Windows tooltip field; the same cut keeps every face's tooltip alike.
constexpr std::size_t tooltipUnits = 128;

// Blocks for at most 2000 ms; an error or timeout counts as no owner, which sends create to the
// XEmbed icon.
bool nameHasOwner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      nullptr);
  if (reply == nullptr) return false;
  // GVariant writes a gboolean, which is an int, so a C++ bool would be too small here.
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace

// The callbacks and the name watch hold this object's address, so it must stay in place while they
// live.
struct Tray::Impl {
  ActionHandler onAction;
  TrayMenu menu;
  std::string tooltip = "Zelk";
  GDBusConnection* bus = nullptr;
  std::unique_ptr<StatusNotifierItem> item;
  std::unique_ptr<XembedTrayIcon> xembed;
  guint watch = 0;
  bool created = false;

  ~Impl() { release(); }

  void report(const std::string& id) {
    if (onAction) onAction(id);
  }

  Outcome<> startStatusNotifier() {
    auto published = std::make_unique<StatusNotifierItem>(
        bus, menu, [this](const std::string& id) { report(id); });
    if (auto outcome = published->publish(); !outcome.ok()) return outcome;
    // Stored only once published: on failure the fields stay as they were, and an XEmbed icon
    // already up remains.
    item = std::move(published);
    // In a takeover this carries over the text of the last setState.
    item->tooltipChanged(tooltip);
    return done();
  }

  // A watcher that arrives while the XEmbed icon is up takes the icon over; from then on the
  // item's own watch registers it again whenever a watcher returns.
  static void onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    // The watch outlives the takeover, so later appearances also arrive here and stop at the first
    // test.
    if (impl->item || !impl->startStatusNotifier().ok()) return;
    impl->xembed.reset();
  }

  void release() {
    // The watch goes first because its callback uses this object. Each field is cleared as it is
    // freed, so a second call, as from the destructor after remove, does nothing.
    if (watch != 0) g_bus_unwatch_name(watch);
    watch = 0;
    item.reset();
    xembed.reset();
    if (bus != nullptr) g_object_unref(bus);
    bus = nullptr;
    created = false;
  }
};

Tray::Tray(ActionHandler onAction) : impl_(std::make_unique<Impl>()) {
  impl_->onAction = std::move(onAction);
}

Tray::~Tray() = default;

Outcome<> Tray::create() {
  Impl& impl = *impl_;
  if (impl.created) return done();
  impl.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (impl.bus != nullptr && nameHasOwner(impl.bus, statusNotifierWatcherName)) {
    // A failed publish undoes everything and rejects; it does not fall back to XEmbed.
    if (auto outcome = impl.startStatusNotifier(); !outcome.ok()) {
      impl.release();
      return outcome;
    }
  } else {
    impl.xembed = std::make_unique<XembedTrayIcon>(
        impl.menu, [&impl](const std::string& id) { impl.report(id); });
    if (impl.bus != nullptr) {
      // GLib also reports a name that already has an owner, so a watcher arriving just after the
      // check above is still noticed.
      impl.watch = g_bus_watch_name_on_connection(
          impl.bus, statusNotifierWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
          &Impl::onWatcherAppeared, nullptr, &impl, nullptr);
    }
  }
  impl.created = true;
  return done();
}

Outcome<> Tray::setState(const std::vector<ui::TrayItem>& items, const std::string& tooltip) {
  Impl& impl = *impl_;
  if (!impl.created) return Rejection{std::string(rejection::trayNotReady)};
  impl.menu.rebuild(items);
  impl.tooltip = cutToUtf16Units(tooltip, tooltipUnits);
  if (impl.item) {
    impl.item->menuChanged();
    impl.item->tooltipChanged(impl.tooltip);
  } else if (impl.xembed) {
    impl.xembed->menuChanged();
    impl.xembed->tooltipChanged(impl.tooltip);
  }
  return done();
}

// The menu and tooltip text survive, and create may be called again.
void Tray::remove() {
  impl_->release();
}

bool Tray::shown() const {
  if (impl_->item) return impl_->item->shown();
  if (impl_->xembed) return impl_->xembed->embedded();
  return false;
}

std::optional<ScreenPoint> Tray::iconPosition() const {
  if (impl_->xembed) return impl_->xembed->position();
  if (!impl_->item) return {};
  auto click = impl_->item->lastClick();
  // The desktop speaks the screen's own pixels; GDK scales the whole X screen by one factor.
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_monitor(display, 0) : nullptr;
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  // Whole-number division: at scale 2 a click at x = 2561 becomes 1280.
  if (click && scale > 1) click = ScreenPoint{click->x / scale, click->y / scale};
  return click;
}

Tray::Kind Tray::kind() const {
  if (impl_->item) return Kind::statusNotifier;
  if (impl_->xembed) return Kind::xembed;
  return Kind::none;
}

}  // namespace zelk::host
