// The floor the desktop program's memory is measured against: one GTK window holding a
// WebKitGTK web view with default settings, showing a small static page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main() {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 380, 540);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><title>bare</title>"
                            "<body style='font-family:sans-serif'><h1>A static page</h1>"
                            "<p>Nothing moves here.</p></body>",
                            "about:blank");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
