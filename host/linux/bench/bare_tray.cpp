// The floors a hidden zelk is measured against: a bare GTK process with a tray icon and a
// hidden window, waking once a minute as zelk's tray does (zelk-bare-tray); and the same
// with WebKitGTK loaded, which first shows one page on a web context of its own for a few
// seconds and lets both go, as zelk does once its window has been hidden for a while
// (zelk-bare-tray-web, built with ZELK_BARE_TRAY_WEB). `zelk-bare-tray-web --cycles N`
// shows and lets go a page N times, a cycle every 3 s, and prints its private dirty memory
// after the first cycle, halfway and at the end: what WebKit itself keeps of each view and
// context, beside zelk's own hide/show cycles.
#include <gtk/gtk.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef ZELK_BARE_TRAY_WEB
#include <webkit2/webkit2.h>

namespace {

struct Shown {
  GtkWidget* window = nullptr;
  WebKitWebContext* context = nullptr;
  int cycle = 0;
  int cycles = 1;
};

long privateDirtyKb() {
  FILE* rollup = std::fopen("/proc/self/smaps_rollup", "r");
  if (!rollup) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, rollup))
    if (std::strncmp(line, "Private_Dirty:", 14) == 0) kb = std::atol(line + 14);
  std::fclose(rollup);
  return kb;
}

gboolean show(gpointer data);

gboolean trimmed(gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  malloc_trim(0);
  if (shown->cycles > 1) {
    if (shown->cycle == 1 || shown->cycle == shown->cycles / 2 || shown->cycle == shown->cycles) {
      std::printf("cycle %d private dirty %ld kB\n", shown->cycle, privateDirtyKb());
      std::fflush(stdout);
    }
    if (shown->cycle < shown->cycles)
      g_timeout_add(500, show, shown);
    else
      gtk_main_quit();
  }
  return G_SOURCE_REMOVE;
}

gboolean letGo(gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  gtk_widget_destroy(shown->window);
  g_object_unref(shown->context);
  g_timeout_add_seconds(1, trimmed, shown);
  return G_SOURCE_REMOVE;
}

gboolean show(gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  ++shown->cycle;
  shown->context = webkit_web_context_new_ephemeral();
  shown->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(shown->window), 340, 430);
  // Beside zelk's window under test: it neither takes the focus nor closes at a key meant
  // for zelk's.
  gtk_window_set_accept_focus(GTK_WINDOW(shown->window), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(shown->window), FALSE);
  g_signal_connect(shown->window, "delete-event", G_CALLBACK(gtk_true), nullptr);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shown->context, nullptr));
  gtk_container_add(GTK_CONTAINER(shown->window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><title>bare</title>"
                            "<body style='font-family:sans-serif'><h1>A static page</h1>"
                            "<p>Nothing moves here.</p></body>",
                            "about:blank");
  gtk_widget_show_all(shown->window);
  // The first page stays a while, as zelk's does at a start; a cycle's only as long as the
  // page takes to come up.
  g_timeout_add(shown->cycle == 1 ? 5000 : 1500, letGo, shown);
  return G_SOURCE_REMOVE;
}

}  // namespace
#endif

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget* hidden = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(hidden);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* icon = gtk_status_icon_new_from_icon_name("appointment-soon");
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_timeout_add_seconds(
      60, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);

#ifdef ZELK_BARE_TRAY_WEB
  Shown shown;
  if (argc == 3 && std::strcmp(argv[1], "--cycles") == 0) shown.cycles = std::atoi(argv[2]);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  show(&shown);
#endif
  gtk_main();
  g_object_unref(icon);
  return 0;
}
