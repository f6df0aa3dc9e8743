#include "host/linux/shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "host/common/desktop_engine.h"
#include "host/linux/app_icon.h"
#include "host/linux/autostart.h"
#include "host/linux/desktop_notifications.h"
#include "host/linux/hand_over_listener.h"
#include "host/linux/linux_platform.h"
#include "host/linux/main_window.h"
#include "host/linux/network_back.h"
#include "host/linux/page_view.h"
#include "host/linux/secret_vault.h"
#include "host/linux/tray.h"
#include "tracker/sqlite_local_store.h"
#include "ui/app_config.h"

namespace zelk::host {
namespace {

// A whole tree: whatever the page was sent before it no longer matters.
bool isWholeTree(std::string_view message) {
  return message.starts_with(R"({"type":"render")");
}

// Changes held for a hidden window beyond this are dropped, and the page is loaded afresh
// when the window comes back (its hello brings the whole tree).
constexpr std::size_t maxHeldMessages = 600;

// Runs `task` on the GTK main thread, in order; from any thread.
void postToMain(std::function<void()> task) {
  auto* held = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::shared_ptr<tracker::LocalStore> openLocalStore() {
  const auto path = tracker::defaultLocalStorePath();
  if (path.empty()) throw std::runtime_error("no folder for local data; set ZELK_DATA_DIR");
  return std::make_shared<tracker::SqliteLocalStore>(path);
}

}  // namespace

struct Shell::Parts {
  explicit Parts(FirstCopy first, ShellOptions options);
  ~Parts();

  void toPage(std::string message);
  void fromPage(std::string message);
  void windowVisibility(bool visible);
  void animationsChanged();
  void quit(int exitStatus = 0);

  FirstCopy firstCopy;
  ShellOptions options;
  int status = 0;
  bool quitting = false;
  // The page's line is up from its hello until the next document starts loading; the engine
  // sends the whole state again on every hello, so nothing is queued meanwhile.
  bool pageUp = false;
  // What the engine draws while the window manager has hidden the window (a close request,
  // which the engine is not told of) waits here, from the last whole tree on: a hidden
  // window draws nothing, and shows the current tree at once when it comes back.
  std::deque<std::string> held;
  bool heldTooMuch = false;

  PageView page;
  MainWindow window;
  Tray tray;
  SecretVault vault;
  DesktopNotifications notifications;
  std::unique_ptr<LinuxPlatform> platform;
  std::unique_ptr<DesktopEngine> engine;
  std::unique_ptr<HandOverListener> handOver;
  std::unique_ptr<NetworkBack> network;
  gulong animationsWatch = 0;
};

Shell::Parts::Parts(FirstCopy first, ShellOptions givenOptions)
    : firstCopy(std::move(first)),
      options(std::move(givenOptions)),
      page({.automation = options.automation},
           {.message = [this](std::string text) { fromPage(std::move(text)); },
            .loading = [this] { pageUp = false; },
            .openOutside = [](std::string url) { openInDefaultHandler(url); }}),
      window(page.widget()),
      tray([this](const std::string& id) { engine->trayAction(id); }),
      vault([this](const std::string& title, const std::string& body) {
        notifications.show(title, body);
      }) {
  GList* icons = appIconList();
  gtk_window_set_icon_list(window.window(), icons);
  g_list_free_full(icons, g_object_unref);
  window.onVisibilityChanged([this](bool visible) { windowVisibility(visible); });

  // The setup step: without a tray icon the program could never be reached again.
  if (auto created = tray.create(); !created.ok())
    throw std::runtime_error("cannot create the tray icon: " + created.rejection());

  platform = std::make_unique<LinuxPlatform>(LinuxPlatform::Parts{
      .window = window,
      .tray = tray,
      .vault = vault,
      .notifications = notifications,
      .launchAtLogin = LaunchAtLogin::fromEnvironment(),
      .arguments = options.arguments,
      .quit = [this] { quit(); },
  });
  engine = std::make_unique<DesktopEngine>(DesktopEngine::Options{
      .platform = *platform,
      .postToMain = postToMain,
      .sendToPage = [this](std::string message) { toPage(std::move(message)); },
      .store = openLocalStore(),
      .config = ui::appConfigFromEnvironment(),
  });
  handOver = std::make_unique<HandOverListener>(
      firstCopy.listeningSocket(), [this](const HandOver&) { engine->trayAction("open"); });
  network = std::make_unique<NetworkBack>([this] { engine->networkBack(); });
  // WebKit reads the desktop's animation setting for prefers-reduced-motion, but a page
  // already showing does not notice a change: it is loaded afresh.
  animationsWatch =
      g_signal_connect_swapped(gtk_settings_get_default(), "notify::gtk-enable-animations",
                               G_CALLBACK(+[](Parts* self) { self->animationsChanged(); }), this);

  engine->start([this](std::string description) {
    std::fprintf(stderr, "error while running Zelk: %s\n", description.c_str());
    quit(1);
  });
  page.load();
}

Shell::Parts::~Parts() {
  if (animationsWatch) g_signal_handler_disconnect(gtk_settings_get_default(), animationsWatch);
  network.reset();
  handOver.reset();
  // The engine thread ends before anything it calls into goes.
  engine.reset();
  platform.reset();
}

void Shell::Parts::toPage(std::string message) {
  if (!pageUp) return;
  if (window.visible()) {
    page.send(message);
    return;
  }
  if (isWholeTree(message)) held.clear(), heldTooMuch = false;
  if (heldTooMuch) return;
  held.push_back(std::move(message));
  if (held.size() > maxHeldMessages) held.clear(), heldTooMuch = true;
}

void Shell::Parts::fromPage(std::string message) {
  if (!pageUp && message.find(R"("type":"hello")") != std::string::npos) {
    pageUp = true;
    held.clear();
    heldTooMuch = false;
  }
  engine->pageMessage(std::move(message));
}

void Shell::Parts::windowVisibility(bool visible) {
  if (!visible) return;
  if (heldTooMuch) {
    heldTooMuch = false;
    page.reload();
    return;
  }
  for (auto& message : held) page.send(message);
  held.clear();
}

void Shell::Parts::animationsChanged() {
  page.reload();
}

void Shell::Parts::quit(int exitStatus) {
  if (quitting) return;
  quitting = true;
  status = exitStatus;
  gtk_main_quit();
}

Shell::Shell(FirstCopy firstCopy, ShellOptions options)
    : parts_(std::make_unique<Parts>(std::move(firstCopy), std::move(options))) {}

Shell::~Shell() = default;

int Shell::run() {
  // Logging out or a service manager's stop ends the program as a quit would, tray icon
  // removed and status 0.
  auto onStop = +[](gpointer self) -> gboolean {
    static_cast<Parts*>(self)->quit();
    return G_SOURCE_CONTINUE;
  };
  const guint term = g_unix_signal_add(SIGTERM, onStop, parts_.get());
  const guint interrupt = g_unix_signal_add(SIGINT, onStop, parts_.get());
  gtk_main();
  g_source_remove(term);
  g_source_remove(interrupt);
  // The engine ends first, then whatever it had posted to this thread runs out.
  parts_->engine->stop();
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  // Leaving: the window goes from the screen and the icon from the tray before the
  // process ends.
  parts_->window.hide();
  parts_->tray.remove();
  return parts_->status;
}

}  // namespace zelk::host
