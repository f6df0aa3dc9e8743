#include "host/linux/desktop_notifications.h"

#include "host/common/app_identity.h"
#include "host/common/utf16_text.h"
#include "host/linux/app_icon.h"

namespace zelk::host {
namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* path = "/org/freedesktop/Notifications";
constexpr int iconSize = 64;

// The icon as pixels (the "image-data" hint: width, height, rowstride, alpha, bits per
// sample, channels, bytes), for a daemon that cannot look the icon's name up in a theme.
GVariant* iconImage() {
  GdkPixbuf* icon = appIconPixbuf(iconSize);
  const int height = gdk_pixbuf_get_height(icon);
  const int rowstride = gdk_pixbuf_get_rowstride(icon);
  const int channels = gdk_pixbuf_get_n_channels(icon);
  const int bits = gdk_pixbuf_get_bits_per_sample(icon);
  // The last row is not padded to the rowstride.
  const gsize length = static_cast<gsize>(rowstride) * (height - 1) +
                       static_cast<gsize>(gdk_pixbuf_get_width(icon)) * ((channels * bits + 7) / 8);
  GVariant* bytes =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, gdk_pixbuf_read_pixels(icon), length, 1);
  GVariant* image = g_variant_new("(iiibii@ay)", gdk_pixbuf_get_width(icon), height, rowstride,
                                  gdk_pixbuf_get_has_alpha(icon), bits, channels, bytes);
  g_object_unref(icon);
  return image;
}

}  // namespace

DesktopNotifications::DesktopNotifications(ActionHandler onAction)
    : onAction_(std::move(onAction)), cancellable_(g_cancellable_new()) {
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus_ == nullptr) {
    busError_ = std::string("no session bus for notifications: ") + error->message;
    g_error_free(error);
    return;
  }
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, service, service, nullptr, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &DesktopNotifications::onSignal, this, nullptr);
}

DesktopNotifications::~DesktopNotifications() {
  g_cancellable_cancel(cancellable_);
  if (bus_ != nullptr) {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
  g_object_unref(cancellable_);
}

Outcome<> DesktopNotifications::show(const std::string& title, const std::string& body,
                                     const std::vector<ui::NoticeAction>& actions) {
  if (bus_ == nullptr) return Rejection{busError_};
  const std::string identifier(appIdentity.identifier);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(identifier.c_str()));
  g_variant_builder_add(&hints, "{sv}", "image-data", iconImage());
  // D-Bus texts must be valid UTF-8; a text that is not is repaired rather than dropped.
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  for (const ui::NoticeAction& action : actions) {
    g_variant_builder_add(&keys, "s", sanitizedUtf8(action.key).c_str());
    g_variant_builder_add(&keys, "s", sanitizedUtf8(action.label).c_str());
  }
  const std::string safeTitle = sanitizedUtf8(title);
  const std::string safeBody = sanitizedUtf8(body);
  GVariant* arguments =
      g_variant_new("(susssasa{sv}i)", std::string(appIdentity.productName).c_str(), 0u,
                    identifier.c_str(), safeTitle.c_str(), safeBody.c_str(), &keys, &hints, -1);
  g_dbus_connection_call(bus_, service, path, service, "Notify", arguments, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                         actions.empty() ? nullptr : &DesktopNotifications::onShown, this);
  return done();
}

void DesktopNotifications::onShown(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    g_error_free(error);  // refused, or these notifications are gone (cancelled): nothing to keep
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  static_cast<DesktopNotifications*>(data)->withActions_.insert(id);
}

void DesktopNotifications::onSignal(GDBusConnection*, const char*, const char*, const char*,
                                    const char* member, GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  const std::string name = member;
  if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    self->withActions_.erase(id);
    return;
  }
  if (name != "ActionInvoked" || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  guint32 id = 0;
  const char* key = nullptr;
  g_variant_get(parameters, "(u&s)", &id, &key);
  if (!self->withActions_.contains(id)) return;
  // Most daemons close a notification once an action is taken; one that keeps it may send
  // the same click again, which the engine takes as a repeat.
  if (self->onAction_) self->onAction_(key);
}

}  // namespace zelk::host
