#include "host/linux/main_window.h"

#include <gdk/gdkx.h>

#include <string>

#include "host/common/app_identity.h"
#include "host/common/host_platform.h"
#include "host/common/placement.h"

namespace zelk::host {

MainWindow::MainWindow(GtkWidget* content) : content_(content) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // The window is the program's for its whole run; the host drops the last reference at exit.
  g_object_ref_sink(window_);
  const std::string title(mainWindow.title);
  gtk_window_set_title(window_, title.c_str());
  gtk_window_set_role(window_, std::string(mainWindow.label).c_str());
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_keep_above(window_, TRUE);
  gtk_window_set_skip_taskbar_hint(window_, TRUE);
  gtk_window_set_skip_pager_hint(window_, TRUE);
  gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_UTILITY);
  // Not resizable by the user, through the minimum and maximum size set with each size
  // (setSize): GTK would fix a window it is told is not resizable at its content's natural
  // size, which for a web view is the page's laid-out size, so the window could grow with the
  // views but never shrink again.
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_accept_focus(window_, TRUE);
  gtk_window_set_focus_on_map(window_, TRUE);

  gtk_container_add(GTK_CONTAINER(window_), content_);
  gtk_widget_show(content_);
  setSize(mainWindow.width, mainWindow.height);

  g_signal_connect(window_, "delete-event", G_CALLBACK(&MainWindow::onDelete), this);
  g_signal_connect(window_, "map", G_CALLBACK(&MainWindow::onMapChanged), this);
  g_signal_connect(window_, "unmap", G_CALLBACK(&MainWindow::onMapChanged), this);

  // Realized now, hidden, so placement can ask which monitor holds it before the first
  // showing. Only moving and closing are offered to the window manager.
  gtk_widget_realize(GTK_WIDGET(window_));
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  gdk_window_set_functions(native, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
}

MainWindow::~MainWindow() {
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
}

bool MainWindow::visible() const {
  return gtk_widget_get_mapped(GTK_WIDGET(window_));
}

Outcome<> MainWindow::setSize(int width, int height) {
  if (width <= 0 || height <= 0) return Rejection{"the window size must be positive"};
  // The window takes exactly its content's size, and the window manager and the user may
  // offer no other.
  GdkGeometry limits{};
  limits.min_width = limits.max_width = width;
  limits.min_height = limits.max_height = height;
  gtk_window_set_geometry_hints(window_, nullptr, &limits,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_widget_set_size_request(content_, width, height);
  gtk_window_resize(window_, width, height);
  return done();
}

Outcome<> MainWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  return done();
}

Outcome<> MainWindow::focus() {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  guint32 time = GDK_CURRENT_TIME;
  // A real timestamp, so the window manager's focus-stealing rules let the window come up.
  if (native && GDK_IS_X11_WINDOW(native)) time = gdk_x11_get_server_time(native);
  gtk_window_present_with_time(window_, time);
  gtk_widget_grab_focus(content_);
  return done();
}

Outcome<> MainWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return done();
}

Outcome<> MainWindow::positionNearTray() {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* native = gtk_widget_get_window(widget);
  if (!native) return Rejection{std::string(rejection::noMainWindow)};
  GdkDisplay* display = gdk_window_get_display(native);
  GdkMonitor* own = gdk_display_get_monitor_at_window(display, native);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  GdkMonitor* monitor = own ? own : primary;
  if (!monitor) return Rejection{std::string(rejection::noMonitor)};

  // GDK speaks logical pixels and scales by whole factors on X11; the arithmetic runs in
  // physical ones, so both ways are exact.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // The window is exactly its content, with no frame of its own.
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(content_, &width, &height);
  const WindowPosition corner =
      placeNearTray({area.x * scale, area.y * scale, area.width * scale, area.height * scale},
                    static_cast<double>(scale), width * scale, height * scale);
  gtk_window_move(window_, corner.x / scale, corner.y / scale);
  return done();
}

gboolean MainWindow::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<MainWindow*>(data)->hide();
  return TRUE;  // the window stays; the interface is not told
}

void MainWindow::onMapChanged(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->visibilityChanged_) self->visibilityChanged_(self->visible());
}

}  // namespace zelk::host
