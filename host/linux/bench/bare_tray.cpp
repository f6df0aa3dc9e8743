// The floors a hidden zelk is measured against: a bare GTK process with a tray icon and a
// hidden window, waking once a minute as zelk's tray does (zelk-bare-tray); and the same
// with WebKitGTK loaded, which first shows one page on a web context of its own for a few
// seconds and lets both go, as zelk does once its window has been hidden for a while
// (zelk-bare-tray-web, built with ZELK_BARE_TRAY_WEB).
#include <gtk/gtk.h>
#include <malloc.h>

#ifdef ZELK_BARE_TRAY_WEB
#include <webkit2/webkit2.h>

namespace {

struct Shown {
  GtkWidget* window = nullptr;
  WebKitWebContext* context = nullptr;
};

gboolean letGo(gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  gtk_widget_destroy(shown->window);
  g_object_unref(shown->context);
  g_timeout_add_seconds(
      1,
      +[](gpointer) -> gboolean {
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace
#endif

int main() {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  GtkWidget* hidden = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(hidden);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* icon = gtk_status_icon_new_from_icon_name("appointment-soon");
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_timeout_add_seconds(
      60, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);

#ifdef ZELK_BARE_TRAY_WEB
  Shown shown;
  {
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    shown.context = webkit_web_context_new_ephemeral();
    shown.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(shown.window), 340, 430);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shown.context, nullptr));
    gtk_container_add(GTK_CONTAINER(shown.window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<!doctype html><title>bare</title>"
                              "<body style='font-family:sans-serif'><h1>A static page</h1>"
                              "<p>Nothing moves here.</p></body>",
                              "about:blank");
    gtk_widget_show_all(shown.window);
    g_timeout_add_seconds(5, letGo, &shown);
  }
#endif
  gtk_main();
  g_object_unref(icon);
  return 0;
}
