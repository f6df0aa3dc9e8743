#include "host/linux/main_window.h"

#include <gdk/gdkx.h>

#include <string>

#include "host/common/app_identity.h"
#include "host/common/host_platform.h"
#include "host/common/placement.h"

namespace zelk::host {

MainWindow::MainWindow(GtkWidget* content) {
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

  setSize(mainWindow.width, mainWindow.height);
  if (content) setContent(content);

  g_signal_connect(window_, "delete-event", G_CALLBACK(&MainWindow::onDelete), this);
  g_signal_connect(window_, "map", G_CALLBACK(&MainWindow::onMapChanged), this);
  g_signal_connect(window_, "unmap", G_CALLBACK(&MainWindow::onMapChanged), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&MainWindow::onStateChanged), this);

  // Realized now, hidden, so placement can ask which monitor holds it before the first
  // showing. Only moving and closing are offered to the window manager, and minimizing while
  // no tray shows the icon.
  gtk_widget_realize(GTK_WIDGET(window_));
  followTray();
}

MainWindow::~MainWindow() {
  if (budgetTimer_ != 0) g_source_remove(budgetTimer_);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
}

bool MainWindow::visible() const {
  return showHeld_ || (gtk_widget_get_mapped(GTK_WIDGET(window_)) && !minimized_);
}

bool MainWindow::onScreen() const {
  return gtk_widget_get_mapped(GTK_WIDGET(window_)) && !unseen_ && !minimized_;
}

void MainWindow::setContent(GtkWidget* content) {
  removeContent();
  content_ = content;
  gtk_widget_set_size_request(content_, width_, height_);
  gtk_container_add(GTK_CONTAINER(window_), content_);
  gtk_widget_show(content_);
}

void MainWindow::removeContent() {
  if (!content_) return;
  gtk_container_remove(GTK_CONTAINER(window_), content_);
  content_ = nullptr;
}

void MainWindow::waitForContent(std::chrono::milliseconds budget) {
  contentBudget_ = budget;
  contentPending_ = true;
}

void MainWindow::contentDrawn() {
  contentPending_ = false;
  if (!showHeld_) return;
  showHeld_ = false;
  showNow();
}

gboolean MainWindow::onContentBudgetSpent(gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->budgetTimer_ = 0;
  // Better a window whose content comes a moment late than none at all.
  self->contentDrawn();
  return G_SOURCE_REMOVE;
}

bool MainWindow::trayShown() const {
  return !tray_.iconShown || tray_.iconShown();
}

void MainWindow::followTray() {
  const bool tray = trayShown();
  gtk_window_set_skip_taskbar_hint(window_, tray);
  auto functions = static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE);
  if (!tray) functions = static_cast<GdkWMFunction>(functions | GDK_FUNC_MINIMIZE);
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_)))
    gdk_window_set_functions(native, functions);
}

void MainWindow::reportVisibility() {
  const bool now = visible();
  if (now == reportedVisible_) return;
  reportedVisible_ = now;
  if (visibilityChanged_) visibilityChanged_(now);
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
  width_ = width;
  height_ = height;
  if (content_) gtk_widget_set_size_request(content_, width, height);
  gtk_window_resize(window_, width, height);
  return done();
}

Outcome<> MainWindow::show() {
  if (showHeld_) return done();  // comes up once the content has drawn
  if (contentPending_ && !gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    if (!showHeld_) {
      showHeld_ = true;
      budgetTimer_ = g_timeout_add(static_cast<guint>(contentBudget_.count()),
                                   &MainWindow::onContentBudgetSpent, this);
      if (mapUnseen()) gtk_widget_show(GTK_WIDGET(window_));
      reportVisibility();
    }
    return done();
  }
  showNow();
  return done();
}

bool MainWindow::mapUnseen() {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* native = gtk_widget_get_window(widget);
  if (!native || !GDK_IS_X11_WINDOW(native) ||
      !gdk_display_supports_shapes(gdk_window_get_display(native)))
    return false;
  cairo_region_t* nothing = cairo_region_create();
  gtk_widget_shape_combine_region(widget, nothing);
  cairo_region_destroy(nothing);
  unseen_ = true;
  return true;
}

void MainWindow::reveal() {
  if (!unseen_) return;
  unseen_ = false;
  gtk_widget_shape_combine_region(GTK_WIDGET(window_), nullptr);
}

void MainWindow::showNow() {
  if (budgetTimer_ != 0) g_source_remove(budgetTimer_);
  budgetTimer_ = 0;
  followTray();
  gtk_widget_show(GTK_WIDGET(window_));
  reveal();
  if (minimized_) gtk_window_deiconify(window_);
  reportVisibility();
  if (focusHeld_) {
    focusHeld_ = false;
    focus();
  }
}

Outcome<> MainWindow::focus() {
  // Held until the content has drawn: showNow() focuses it once it is up.
  if (showHeld_) {
    focusHeld_ = true;
    return done();
  }
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  guint32 time = GDK_CURRENT_TIME;
  // A real timestamp, so the window manager's focus-stealing rules let the window come up.
  if (native && GDK_IS_X11_WINDOW(native)) time = gdk_x11_get_server_time(native);
  gtk_window_present_with_time(window_, time);
  if (content_) gtk_widget_grab_focus(content_);
  return done();
}

Outcome<> MainWindow::hide() {
  if (showHeld_) {
    showHeld_ = false;
    focusHeld_ = false;
    if (budgetTimer_ != 0) g_source_remove(budgetTimer_);
    budgetTimer_ = 0;
  }
  gtk_widget_hide(GTK_WIDGET(window_));
  reveal();  // a showing that never drew leaves no shape behind
  reportVisibility();
  return done();
}

Outcome<> MainWindow::positionNearTray() {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* native = gtk_widget_get_window(widget);
  if (!native) return Rejection{std::string(rejection::noMainWindow)};
  GdkDisplay* display = gdk_window_get_display(native);
  const std::optional<ScreenPoint> icon =
      tray_.iconPosition ? tray_.iconPosition() : std::optional<ScreenPoint>{};
  GdkMonitor* monitor =
      icon ? gdk_display_get_monitor_at_point(display, icon->x, icon->y) : nullptr;
  if (!monitor) monitor = gdk_display_get_monitor_at_window(display, native);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) return Rejection{std::string(rejection::noMonitor)};

  // GDK speaks logical pixels and scales by whole factors on X11; the arithmetic runs in
  // physical ones, so both ways are exact.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  auto physical = [scale](const GdkRectangle& r) {
    return MonitorBounds{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
  };
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // The monitor less the panels, from the window manager's _NET_WORKAREA; the whole monitor
  // where no window manager tells.
  GdkRectangle workArea{};
  gdk_monitor_get_workarea(monitor, &workArea);
  std::optional<ScreenPoint> iconPhysical;
  if (icon) iconPhysical = ScreenPoint{icon->x * scale, icon->y * scale};
  const Corner corner = trayCorner(physical(area), physical(workArea), iconPhysical);
  // The window is exactly its content, with no frame of its own.
  const WindowPosition place = placeInWorkArea(
      physical(workArea), corner, static_cast<double>(scale), width_ * scale, height_ * scale);
  gtk_window_move(window_, place.x / scale, place.y / scale);
  return done();
}

gboolean MainWindow::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->trayShown()) {
    self->hide();
  } else {
    // Nothing would bring a hidden window back: it waits in the taskbar instead.
    self->followTray();
    gtk_window_iconify(self->window_);
  }
  return TRUE;  // the window stays; the interface is not told
}

void MainWindow::onMapChanged(GtkWidget*, gpointer data) {
  static_cast<MainWindow*>(data)->reportVisibility();
}

gboolean MainWindow::onStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    self->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    self->reportVisibility();
  }
  return FALSE;
}

}  // namespace zelk::host
