/*
 * Exports two D-Bus objects, an icon item and its menu, and keeps them registered with whichever
 * watcher owns the well-known name. publish() sets up the objects, the bus name and the watch in
 * that order. From then on the work is done in GDBus callbacks, which get the item back through
 * their user-data pointer. Changes go out as bare signals, and the desktop then calls back to read
 * the new values from tooltip_ and menu_. Clicks come in through onMethodCall() and leave through
 * onAction_.
 */
#include "host/linux/tray_status_notifier.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/common/app_identity.h"
#include "host/linux/app_icon.h"

namespace zelk::host {
namespace {

// Only a bus name is given to the watcher in onWatcherAppeared(), so the item has to sit at this
// conventional path to be found. The menu's path is free by comparison, because the Menu property
// announces it.
constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* menuPath = "/MenuBar";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* menuInterface = "com.canonical.dbusmenu";
constexpr std::array<int, 6> pixmapSizes{16, 22, 24, 32, 48, 64};

// GDBus checks incoming calls against this description before onMethodCall() or onGetProperty()
// runs, so a member has to be declared here, with the right signature, as well as handled below.
// Every property is read-only, which is why publish() can leave the setter in its table null.
constexpr const char* itemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// A layout node is (ia{sv}av): id, properties, children. The children are wrapped in variants
// because a D-Bus type cannot contain itself; layout() has to build exactly this shape.
constexpr const char* menuXml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>)xml";

// ARGB32 in network byte order, as the item's pixmaps travel; GdkPixbuf keeps RGBA.
GVariant* pixmap(int size) {
  // The returned image is a reference this function owns and drops once the pixels are copied.
  // Width and height are read from the image itself, so the numbers sent match the bytes even if
  // its size differs from the one asked for.
  GdkPixbuf* image = appIconPixbuf(size);
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const bool alpha = gdk_pixbuf_get_has_alpha(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::vector<guchar> argb;
  argb.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Rows are found by the stride, not by width times channels, since GdkPixbuf may pad the end
    // of a row.
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + x * channels;
      // Alpha moves from last place to first: RGBA 10 20 30 ff goes out as ff 10 20 30. An image
      // without alpha has only three channels, so p[3] must not be read and the pixel is sent as
      // opaque.
      argb.push_back(alpha ? p[3] : 0xff);
      argb.push_back(p[0]);
      argb.push_back(p[1]);
      argb.push_back(p[2]);
    }
  }
  g_object_unref(image);
  // The array is copied into the variant, so argb may go out of scope. The floating result is then
  // taken over by the "@ay" below.
  GVariant* bytes =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guchar));
  return g_variant_new("(ii@ay)", width, height, bytes);
}

bool wanted(GVariant* names, const char* name) {
  // An empty list of names means no filter in dbusmenu, so it lets every property through.
  if (names == nullptr || g_variant_n_children(names) == 0) return true;
  // Only the array of pointers is newly allocated; the strings still belong to names, hence
  // g_free() and not g_strfreev().
  const gchar** list = g_variant_get_strv(names, nullptr);
  bool found = false;
  for (const gchar** n = list; *n != nullptr && !found; ++n) found = g_strcmp0(*n, name) == 0;
  g_free(list);
  return found;
}

// Keeps only the named properties of an a{sv} dictionary (all when no names are given).
GVariant* filtered(GVariant* properties, GVariant* names) {
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a{sv}"));
  GVariantIter iter;
  g_variant_iter_init(&iter, properties);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The key is borrowed from the dictionary, but each value comes with its own reference. The
  // builder takes another one when it keeps the value, so ours is dropped either way.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    if (wanted(names, key)) g_variant_builder_add(&out, "{sv}", key, value);
    g_variant_unref(value);
  }
  // Consumes the dictionary passed in. entryProperties() returns it floating, so it is sunk first
  // to turn the floating reference into a real one, and the unref then frees it. A caller must not
  // use it afterwards.
  g_variant_unref(g_variant_ref_sink(properties));
  return g_variant_builder_end(&out);
}

void unknownId(GDBusMethodInvocation* invocation, std::int32_t id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "no menu entry %d", id);
}

}  // namespace

// Keeps its own reference on the connection, as the destructor still needs it. The name is made
// from the process id, for example org.kde.StatusNotifierItem-4242-1. The final 1 is fixed, so a
// second item in the same process would ask for the same name and be rejected by publish().
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, const TrayMenu& menu,
                                       ActionHandler onAction)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), menu_(menu), onAction_(std::move(onAction)) {
  busName_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  pending_ = g_cancellable_new();
}

StatusNotifierItem::~StatusNotifierItem() {
  // Cancelling comes first: answers still under way then end as cancelled, and onRegistered() and
  // onHostAnswer() leave without touching the item. The checks on the ids below let this also
  // clean up after a publish() that stopped halfway.
  g_cancellable_cancel(pending_);
  g_object_unref(pending_);
  if (watch_ != 0) g_bus_unwatch_name(watch_);
  if (hostSignal_ != 0) g_dbus_connection_signal_unsubscribe(bus_, hostSignal_);
  if (itemRegistration_ != 0) g_dbus_connection_unregister_object(bus_, itemRegistration_);
  if (menuRegistration_ != 0) g_dbus_connection_unregister_object(bus_, menuRegistration_);
  if (ownsName_) {
    // The watcher drops the item when its name goes away, which is how the icon leaves.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", busName_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  // The calls and signals above may still be queued for writing; this pushes them out before the
  // reference on the connection is given up.
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  if (itemInfo_ != nullptr) g_dbus_node_info_unref(itemInfo_);
  if (menuInfo_ != nullptr) g_dbus_node_info_unref(menuInfo_);
  g_object_unref(bus_);
}

// Each step runs only if the one before succeeded, so error is set at most once and a zero
// menuRegistration_ stands for a failure in any of them. Both objects are exported before the name
// is requested and the watch begins, so a watcher that reads the item as soon as it hears of it
// finds it there. A rejection leaves the finished steps in place for the destructor to undo.
Outcome<> StatusNotifierItem::publish() {
  static const GDBusInterfaceVTable table = {
      &StatusNotifierItem::onMethodCall, &StatusNotifierItem::onGetProperty, nullptr, {}};
  GError* error = nullptr;
  itemInfo_ = g_dbus_node_info_new_for_xml(itemXml, &error);
  if (itemInfo_ != nullptr) menuInfo_ = g_dbus_node_info_new_for_xml(menuXml, &error);
  if (menuInfo_ != nullptr) {
    itemRegistration_ = g_dbus_connection_register_object(bus_, itemPath, itemInfo_->interfaces[0],
                                                          &table, this, nullptr, &error);
  }
  if (itemRegistration_ != 0) {
    menuRegistration_ = g_dbus_connection_register_object(bus_, menuPath, menuInfo_->interfaces[0],
                                                          &table, this, nullptr, &error);
  }
  if (menuRegistration_ == 0) {
    Rejection rejection{std::string("could not export the tray item: ") + error->message};
    g_error_free(error);
    return rejection;
  }
  // DO_NOT_QUEUE: answered at once, 1 = the name is ours.
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", busName_.c_str(), 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, &error);
  if (reply == nullptr) {
    Rejection rejection{std::string("could not name the tray item on the bus: ") + error->message};
    g_error_free(error);
    return rejection;
  }
  // Any answer but 1 is a failure, including 4, which the bus gives when this same connection
  // already owns the name. ownsName_ is set only past this check, so the destructor never releases
  // a name it did not get here.
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  if (result != 1) return Rejection{"the tray item's bus name " + busName_ + " is taken"};
  ownsName_ = true;
  // A tray that turns up after the item was registered.
  hostSignal_ = g_dbus_connection_signal_subscribe(
      bus_, statusNotifierWatcherName, statusNotifierWatcherName, "StatusNotifierHostRegistered",
      "/StatusNotifierWatcher", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &onHostRegistered, this,
      nullptr);
  // Called at once when a watcher is there, and again each time one (re)appears.
  watch_ =
      g_bus_watch_name_on_connection(bus_, statusNotifierWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     &onWatcherAppeared, &onWatcherVanished, this, nullptr);
  return done();
}

// Registers without blocking the main loop; shown() stays false until onRegistered() and the
// question about a host have both been answered. A watcher that restarts knows nothing of earlier
// items, so this runs in full each time.
void StatusNotifierItem::onWatcherAppeared(GDBusConnection* bus, const gchar*, const gchar*,
                                           gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  g_dbus_connection_call(bus, statusNotifierWatcherName, "/StatusNotifierWatcher",
                         statusNotifierWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", item->busName_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, item->pending_, &onRegistered, item);
}

// Also runs at the start if nobody owns the watcher's name. Both flags are cleared because what
// the old watcher said about hosts does not hold for its successor.
void StatusNotifierItem::onWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->registered_ = false;
  item->hostPresent_ = false;
}

// self may point to a destroyed item when the call was cancelled, so it must not be used until a
// reply is known to exist.
void StatusNotifierItem::onRegistered(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply == nullptr) {
    // Cancelled means the item is gone; a refusal leaves it unshown.
    g_error_free(error);
    return;
  }
  g_variant_unref(reply);
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->registered_ = true;
  // A watcher may run without any tray to show its items (a desktop's daemon alone).
  g_dbus_connection_call(
      item->bus_, statusNotifierWatcherName, "/StatusNotifierWatcher",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", statusNotifierWatcherName, "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, item->pending_, &onHostAnswer, item);
}

// Decides hostPresent_ from the watcher's property. A boolean is taken as it stands, so false
// keeps the icon counted as unshown until StatusNotifierHostRegistered arrives. An error, a
// timeout after two seconds or a value of another type counts as true. Only cancellation changes
// nothing, since the item is then gone.
void StatusNotifierItem::onHostAnswer(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply == nullptr) {
    const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    // A watcher that cannot say is taken at its word that it registered the item.
    if (!gone) static_cast<StatusNotifierItem*>(self)->hostPresent_ = true;
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  static_cast<StatusNotifierItem*>(self)->hostPresent_ =
      !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

// Sets only the host flag; shown() still needs registered_, so a signal that comes before the
// registration is answered does not make the icon count as shown.
void StatusNotifierItem::onHostRegistered(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar*, const gchar*, GVariant*, gpointer self) {
  static_cast<StatusNotifierItem*>(self)->hostPresent_ = true;
}

// The text is stored before the signal goes out, because NewToolTip carries no value: the desktop
// answers it by reading the ToolTip property, which is built from tooltip_.
void StatusNotifierItem::tooltipChanged(const std::string& tooltip) {
  tooltip_ = tooltip;
  emit(itemPath, itemInterface, "NewToolTip", nullptr);
}

// menu_ has to hold the new entries already, since the signal sends its current revision and the
// desktop then fetches the layout. Parent 0 is the root, so the whole menu counts as changed.
void StatusNotifierItem::menuChanged() {
  emit(menuPath, menuInterface, "LayoutUpdated", g_variant_new("(ui)", menu_.revision(), 0));
}

// With no destination the signal is broadcast to every listener. A floating arguments tuple is
// consumed here, and nullptr stands for a signal without arguments.
void StatusNotifierItem::emit(const char* path, const char* interface, const char* signal,
                              GVariant* arguments) {
  g_dbus_connection_emit_signal(bus_, nullptr, path, interface, signal, arguments, nullptr);
}

// The fields are icon name, pixmaps, title and description. The tooltip goes into the title and
// the description stays empty. g_variant_new() ends the empty builder itself, so it needs no
// clearing.
GVariant* StatusNotifierItem::toolTip() const {
  GVariantBuilder noPixmaps;
  g_variant_builder_init(&noPixmaps, G_VARIANT_TYPE("a(iiay)"));
  const std::string icon(appIdentity.identifier);
  return g_variant_new("(sa(iiay)ss)", icon.c_str(), &noPixmaps, tooltip_.c_str(), "");
}

// Sends every size at once and leaves the choice to the host. The pictures are built anew on each
// read; at the listed sizes they come to 8740 pixels, or 34960 bytes.
GVariant* StatusNotifierItem::iconPixmaps() const {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  for (const int size : pixmapSizes) g_variant_builder_add_value(&pixmaps, pixmap(size));
  return g_variant_builder_end(&pixmaps);
}

// Returns a floating value that GDBus takes over, or nullptr for an unknown name, which
// onGetProperty() turns into an error. The icon is offered both by name and as pixels, so a host
// that finds no such name in its theme can still draw it.
GVariant* StatusNotifierItem::itemProperty(const std::string& name) {
  const std::string identifier(appIdentity.identifier);
  const std::string title(appIdentity.productName);
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(identifier.c_str());
  if (name == "Title") return g_variant_new_string(title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") return g_variant_new_string(identifier.c_str());
  if (name == "IconPixmap") return iconPixmaps();
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
  if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName")
    return g_variant_new_string("");
  if (name == "ToolTip") return toolTip();
  // Explicitly false: some hosts read a missing one as true and never call Activate.
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(menuPath);
  return nullptr;
}

GVariant* StatusNotifierItem::menuProperty(const std::string& name) {
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

// Both objects share one callback table, so the interface name decides which set of properties is
// meant. GDBus requires error to be set whenever nullptr is returned.
GVariant* StatusNotifierItem::onGetProperty(GDBusConnection*, const gchar*, const gchar*,
                                            const gchar* interface, const gchar* property,
                                            GError** error, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  GVariant* value = g_strcmp0(interface, itemInterface) == 0 ? item->itemProperty(property)
                                                             : item->menuProperty(property);
  if (value == nullptr) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  }
  return value;
}

// The properties of entry `id`, or of the root (0); nullptr for an id the menu lacks.
GVariant* StatusNotifierItem::entryProperties(std::int32_t id) const {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  // Id 0 is reserved for the root and is tested before the lookup, so a menu entry must never use
  // it.
  if (id == 0) {
    g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&properties);
  }
  const TrayMenuEntry* entry = menu_.find(id);
  if (entry == nullptr) {
    // An unfinished builder holds memory of its own, so it has to be cleared when it is not ended.
    g_variant_builder_clear(&properties);
    return nullptr;
  }
  if (entry->separator) {
    g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("separator"));
  } else {
    // dbusmenu labels have their own rules for underscores, so the text passes through
    // dbusmenuLabel() here, while the GTK menu uses entry.label as it is.
    const std::string label = dbusmenuLabel(entry->label);
    g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(label.c_str()));
    g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(entry->enabled));
  }
  g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(TRUE));
  return g_variant_builder_end(&properties);
}

// parent has to be 0 or a known id, as entryProperties() would otherwise give nullptr for a
// dictionary that must exist; GetLayout checks this first. A depth of 0 asks for the node alone,
// and any other depth, including -1 for no limit, gives the same result. With entries 1 and 2,
// layout(0, -1) lists both, while layout(0, 0) and layout(1, -1) have no children.
GVariant* StatusNotifierItem::layout(std::int32_t parent, int depth) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // The menu is flat: only the root has children.
  if (parent == 0 && depth != 0) {
    for (const auto& entry : menu_.entries()) {
      GVariantBuilder none;
      g_variant_builder_init(&none, G_VARIANT_TYPE("av"));
      g_variant_builder_add(
          &children, "v", g_variant_new("(i@a{sv}av)", entry.id, entryProperties(entry.id), &none));
    }
  }
  return g_variant_new("(i@a{sv}av)", parent, entryProperties(parent), &children);
}

// Desktops also report events such as "hovered" and "opened"; only a click leads to an action, and
// only if the menu has one for that id.
void StatusNotifierItem::menuEvent(std::int32_t id, const std::string& event) {
  if (event != "clicked") return;
  if (auto action = menu_.actionFor(id)) onAction_(*action);
}

// Serves both objects. GDBus has already checked the argument types against the XML, so the
// formats below can rely on them. Each path must answer exactly once, and the answer gives up the
// invocation along with the parameters it holds.
void StatusNotifierItem::onMethodCall(GDBusConnection*, const gchar*, const gchar*,
                                      const gchar* interface, const gchar* method,
                                      GVariant* parameters, GDBusMethodInvocation* invocation,
                                      gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const std::string name = method;
  if (g_strcmp0(interface, itemInterface) == 0) {
    // Scroll takes a number and a string, which "(ii)" would not match. The other three methods
    // all carry a place on the screen.
    if (name != "Scroll") {
      gint32 x = 0;
      gint32 y = 0;
      g_variant_get(parameters, "(ii)", &x, &y);
      // Some hosts give 0, 0 for every click: no place at all.
      if (x != 0 || y != 0) item->lastClick_ = ScreenPoint{x, y};
    }
    // The reply goes out before the handler runs, so the panel does not wait for it. ContextMenu
    // and SecondaryActivate need nothing more: the host draws the menu from the exported object.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "Activate") item->onAction_("open");
    return;
  }
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    g_variant_unref(names);
    // An unknown parent is refused before layout() is called, which relies on the id being known.
    if (parent != 0 && item->menu_.find(parent) == nullptr) return unknownId(invocation, parent);
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(u@(ia{sv}av))", item->menu_.revision(), item->layout(parent, depth)));
  } else if (name == "GetGroupProperties") {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    std::vector<std::int32_t> wantedIds;
    gsize count = 0;
    const auto* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, 4));
    // The array belongs to ids, so it is copied; the copy can then also be filled when the list is
    // empty, which in dbusmenu asks for all entries. The root is included.
    wantedIds.assign(list, list + count);
    if (wantedIds.empty()) {
      wantedIds.push_back(0);
      for (const auto& entry : item->menu_.entries()) wantedIds.push_back(entry.id);
    }
    GVariantBuilder result;
    g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
    for (const std::int32_t id : wantedIds) {
      // Ids the menu lacks are left out of the answer and do not fail the whole call.
      if (GVariant* properties = item->entryProperties(id)) {
        g_variant_builder_add(&result, "(i@a{sv})", id, filtered(properties, names));
      }
    }
    g_variant_unref(ids);
    g_variant_unref(names);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const gchar* property = nullptr;
    // The name is borrowed from the parameters, so it has to be used before the invocation is
    // answered.
    g_variant_get(parameters, "(i&s)", &id, &property);
    GVariant* properties = item->entryProperties(id);
    // The lookup returns a reference of its own, which is why the dictionary can be released
    // before the value is sent. An unknown id and an unknown property both end in the same error.
    GVariant* value =
        properties != nullptr ? g_variant_lookup_value(properties, property, nullptr) : nullptr;
    if (properties != nullptr) g_variant_unref(g_variant_ref_sink(properties));
    if (value == nullptr) return unknownId(invocation, id);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (name == "Event") {
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    // The name points into the parameters, which may be freed with the reply, so it is copied
    // first.
    const std::string eventName = event;
    // Answered first: the action may take a while, and the desktop waits for the reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    item->menuEvent(id, eventName);
  } else if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<std::pair<std::int32_t, std::string>> accepted;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const gchar* event = nullptr;
    // The loop frees or reuses its values on each round, so it must run to its end and the event
    // names are copied into accepted. With entry 1 present and 99 missing, clicks on both give the
    // reply [99], and then only the action of entry 1 runs.
    while (g_variant_iter_loop(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
      if (item->menu_.find(id) == nullptr) {
        g_variant_builder_add(&errors, "i", id);
      } else {
        accepted.emplace_back(id, event);
      }
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const auto& [entryId, eventName] : accepted) item->menuEvent(entryId, eventName);
  } else if (name == "AboutToShow") {
    // Nothing is filled in lazily when the menu opens: menuChanged() has already announced each
    // change, so no update is ever needed here.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    // A null pointer stands for an empty array in these formats: no updates and no errors.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, nullptr));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

}  // namespace zelk::host
