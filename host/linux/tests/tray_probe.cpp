// A GTK program that hosts the tray alone, for the tray tests. It reads one command per line
// on standard input and answers on standard output:
//
//   state {"items": [{"id", "label", "enabled"?}...], "tooltip": "..."}  -> "ok" | "rejected: ..."
//   kind     -> "kind statusNotifier" | "kind xembed" | "kind none"
//   remove   -> "removed"
//   ping     -> "pong" (everything the tray reported before it has been printed)
//   quit     (also at the end of input)
//
// At start it prints "created KIND" or "rejected: ...", and "action ID" for each report.
#include <gtk/gtk.h>

#include <boost/json.hpp>

#include <iostream>
#include <string>

#include "host/linux/tray.h"

namespace {

using zelk::host::Tray;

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

std::vector<zelk::ui::TrayItem> itemsFrom(const boost::json::value& json) {
  std::vector<zelk::ui::TrayItem> items;
  for (const auto& element : json.as_array()) {
    const auto& object = element.as_object();
    zelk::ui::TrayItem item{std::string(object.at("id").as_string()),
                            std::string(object.at("label").as_string()), std::nullopt};
    if (const auto* enabled = object.if_contains("enabled")) item.enabled = enabled->as_bool();
    items.push_back(std::move(item));
  }
  return items;
}

void answer(const std::string& line) {
  std::cout << line << std::endl;
}

gboolean onInput(GIOChannel* channel, GIOCondition, gpointer data) {
  auto& tray = *static_cast<Tray*>(data);
  gchar* raw = nullptr;
  if (g_io_channel_read_line(channel, &raw, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  std::string line(raw);
  g_free(raw);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const auto space = line.find(' ');
  const std::string command = line.substr(0, space);
  if (command == "state") {
    const auto json = boost::json::parse(line.substr(space + 1)).as_object();
    const auto outcome =
        tray.setState(itemsFrom(json.at("items")), std::string(json.at("tooltip").as_string()));
    answer(outcome.ok() ? "ok" : "rejected: " + outcome.rejection());
  } else if (command == "kind") {
    answer(std::string("kind ") + kindName(tray.kind()));
  } else if (command == "remove") {
    tray.remove();
    answer("removed");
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
  Tray tray([](const std::string& id) { answer("action " + id); });
  const auto created = tray.create();
  answer(created.ok() ? std::string("created ") + kindName(tray.kind())
                      : "rejected: " + created.rejection());
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &onInput, &tray);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
