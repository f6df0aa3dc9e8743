/*
 * Shows the icon through GtkStatusIcon and opens a GTK menu built from the shared TrayMenu.
 * menuChanged() turns the entries into widgets that carry their ids, and a chosen widget's id is
 * looked up in the menu again to find the action. The icon is up from construction to destruction,
 * but the menu exists only after the first menuChanged().
 */
#include "host/linux/tray_xembed.h"

#include <utility>

#include "host/common/app_identity.h"
#include "host/linux/app_icon.h"

// GtkStatusIcon is deprecated in GTK 3 but remains the one way to reach an XEmbed tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace zelk::host {
namespace {

constexpr const char* entryIdKey = "zelk-entry-id";

}  // namespace

XembedTrayIcon::XembedTrayIcon(const TrayMenu& menu, ActionHandler onAction)
    : menu_(menu), onAction_(std::move(onAction)) {
  // The status icon keeps its own reference on the image, so ours is dropped at once.
  GdkPixbuf* image = appIconPixbuf(64);
  icon_ = gtk_status_icon_new_from_pixbuf(image);
  g_object_unref(image);
  gtk_status_icon_set_title(icon_, std::string(appIdentity.productName).c_str());
  gtk_status_icon_set_name(icon_, std::string(appIdentity.identifier).c_str());
  gtk_status_icon_set_tooltip_text(icon_, std::string(appIdentity.productName).c_str());
  g_signal_connect(icon_, "activate", G_CALLBACK(&XembedTrayIcon::onActivate), this);
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(&XembedTrayIcon::onPopupMenu), this);
  gtk_status_icon_set_visible(icon_, TRUE);
}

XembedTrayIcon::~XembedTrayIcon() {
  // Handlers go first, so no signal can reach the object while it is being taken apart.
  g_signal_handlers_disconnect_by_data(icon_, this);
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
  // GTK itself holds a reference on a menu's window, so the menu has to be destroyed, not just
  // unreferenced.
  if (gtkMenu_ != nullptr) gtk_widget_destroy(gtkMenu_);
}

void XembedTrayIcon::tooltipChanged(const std::string& tooltip) {
  gtk_status_icon_set_tooltip_text(icon_, tooltip.c_str());
}

void XembedTrayIcon::menuChanged() {
  if (gtkMenu_ != nullptr) gtk_widget_destroy(gtkMenu_);
  gtkMenu_ = gtk_menu_new();
  for (const auto& entry : menu_.entries()) {
    GtkWidget* widget = entry.separator ? gtk_separator_menu_item_new()
                                        : gtk_menu_item_new_with_label(entry.label.c_str());
    // Separators get neither an id nor a handler, as they cannot be chosen.
    if (!entry.separator) {
      gtk_widget_set_sensitive(widget, entry.enabled);
      g_object_set_data(G_OBJECT(widget), entryIdKey, GINT_TO_POINTER(entry.id));
      g_signal_connect(widget, "activate", G_CALLBACK(&XembedTrayIcon::onEntryActivated), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(gtkMenu_), widget);
  }
  // GTK 3 widgets start hidden, so without this the menu would open empty.
  gtk_widget_show_all(gtkMenu_);
}

bool XembedTrayIcon::embedded() const {
  return gtk_status_icon_is_embedded(icon_);
}

std::optional<ScreenPoint> XembedTrayIcon::position() const {
  GdkRectangle area{};
  if (!embedded() || !gtk_status_icon_get_geometry(icon_, nullptr, &area, nullptr)) return {};
  // The middle of the icon: one at x 1000 with a width of 24 gives 1012.
  return ScreenPoint{area.x + area.width / 2, area.y + area.height / 2};
}

void XembedTrayIcon::onActivate(GtkStatusIcon*, gpointer self) {
  static_cast<XembedTrayIcon*>(self)->onAction_("open");
}

void XembedTrayIcon::onPopupMenu(GtkStatusIcon*, guint, guint, gpointer self) {
  auto* icon = static_cast<XembedTrayIcon*>(self);
  // Before the interface's first update there is no menu to open.
  if (icon->gtkMenu_ == nullptr) return;
  // With no event given, GTK takes the one being handled to place the menu.
  gtk_menu_popup_at_pointer(GTK_MENU(icon->gtkMenu_), nullptr);
}

void XembedTrayIcon::onEntryActivated(GtkMenuItem* widget, gpointer self) {
  auto* icon = static_cast<XembedTrayIcon*>(self);
  const auto id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), entryIdKey));
  // The id is resolved at click time, so an entry without an action does nothing.
  if (auto action = icon->menu_.actionFor(id)) icon->onAction_(*action);
}

}  // namespace zelk::host

G_GNUC_END_IGNORE_DEPRECATIONS
