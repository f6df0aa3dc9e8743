// A GTK program that hosts the tray and the window together, joined as the program joins them
// (the window asks the tray where its icon is and whether any tray shows it), for the
// placement tests. The window holds a plain label instead of the page. One command per line
// on standard input, answers on standard output:
//
//   show W H  -> "shown": the window at W × H device-independent pixels, placed and shown
//   tray      -> "tray shown" | "tray not shown"
//   icon      -> "icon X Y" | "icon unknown"
//   ping      -> "pong" (everything reported before it has been printed)
//   quit      (also at the end of input)
//
// At start it prints "created KIND" or "rejected: ...". A click on the icon ("open") places
// and shows the window at its last size, as the interface does, and prints "action open".
#include <gtk/gtk.h>

#include <iostream>
#include <sstream>
#include <string>

#include "host/linux/main_window.h"
#include "host/linux/tray.h"

namespace {

using zelk::host::MainWindow;
using zelk::host::Tray;

void answer(const std::string& line) {
  std::cout << line << std::endl;
}

struct Probe {
  Tray tray{[this](const std::string& id) { onAction(id); }};
  MainWindow window{gtk_label_new("Zelk")};

  Probe() {
    window.linkTray({.iconPosition = [this] { return tray.iconPosition(); },
                     .iconShown = [this] { return tray.shown(); }});
  }

  void present() {
    window.positionNearTray();
    window.show();
    window.focus();
  }

  void onAction(const std::string& id) {
    if (id == "open") present();
    answer("action " + id);
  }
};

const char* kindName(Tray::Kind kind) {
  switch (kind) {
    case Tray::Kind::statusNotifier:
      return "statusNotifier";
    case Tray::Kind::xembed:
      return "xembed";
    case Tray::Kind::none:
      break;
  }
  return "none";
}

gboolean onInput(GIOChannel* channel, GIOCondition, gpointer data) {
  auto& probe = *static_cast<Probe*>(data);
  gchar* raw = nullptr;
  if (g_io_channel_read_line(channel, &raw, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  std::istringstream line(raw);
  g_free(raw);
  std::string command;
  line >> command;
  if (command == "show") {
    int width = 0;
    int height = 0;
    line >> width >> height;
    probe.window.setSize(width, height);
    probe.present();
    answer("shown");
  } else if (command == "tray") {
    answer(probe.tray.shown() ? "tray shown" : "tray not shown");
  } else if (command == "icon") {
    const auto icon = probe.tray.iconPosition();
    answer(icon ? "icon " + std::to_string(icon->x) + " " + std::to_string(icon->y)
                : "icon unknown");
  } else if (command == "ping") {
    answer("pong");
  } else if (command == "quit") {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  } else {
    answer("unknown command " + command);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Probe probe;
  const auto created = probe.tray.create();
  answer(created.ok() ? std::string("created ") + kindName(probe.tray.kind())
                      : "rejected: " + created.rejection());
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &onInput, &probe);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
