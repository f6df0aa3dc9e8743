/*
 * Sends notifications over a session bus connection opened once at construction. If that fails,
 * the reason is kept and every show() returns it; no reconnection is tried.
 */
#include "host/linux/desktop_notifications.h"

#include "host/common/app_identity.h"
#include "host/common/utf16_text.h"

namespace zelk::host {

DesktopNotifications::DesktopNotifications() {
  GError* error = nullptr;
  // Blocks until the bus answers. GLib shares this connection within the process, so the
  // destructor gives back one reference and does not close it.
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus_ == nullptr) {
    busError_ = std::string("no session bus for notifications: ") + error->message;
    g_error_free(error);
  }
}

DesktopNotifications::~DesktopNotifications() {
  if (bus_ != nullptr) g_object_unref(bus_);
}

Outcome<> DesktopNotifications::show(const std::string& title, const std::string& body) {
  if (bus_ == nullptr) return Rejection{busError_};
  const std::string identifier(appIdentity.identifier);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(identifier.c_str()));
  // D-Bus texts must be valid UTF-8; a text that is not is repaired rather than dropped.
  const std::string safeTitle = sanitizedUtf8(title);
  const std::string safeBody = sanitizedUtf8(body);
  // The 0 asks for a new notification rather than replacing one, the null stands for an empty
  // action list, and -1 leaves the expiry to the daemon. Building the tuple also consumes `hints`,
  // so it needs no clearing.
  GVariant* arguments =
      g_variant_new("(susssasa{sv}i)", std::string(appIdentity.productName).c_str(), 0u,
                    identifier.c_str(), safeTitle.c_str(), safeBody.c_str(), nullptr, &hints, -1);
  g_dbus_connection_call(bus_, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", arguments,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                         nullptr);
  return done();
}

}  // namespace zelk::host
