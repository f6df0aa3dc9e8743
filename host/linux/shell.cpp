#include "host/linux/shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include "host/common/hidden_grace.h"
#include "host/linux/app_icon.h"
#include "host/linux/autostart.h"
#include "host/linux/away_watch.h"
#include "host/linux/desktop_notifications.h"
#include "host/linux/hand_over_listener.h"
#include "host/linux/linux_platform.h"
#include "host/linux/main_window.h"
#include "host/linux/network_back.h"
#include "host/linux/page_view.h"
#include "host/linux/secret_vault.h"
#include "host/linux/tray.h"
#include "host/linux/working_set.h"

namespace zelk::host {
namespace {

using std::chrono::milliseconds;

// A window asked to show waits at most this long for its page's first drawing, at a start
// and after the view was let go: better a page a moment late than no window.
constexpr milliseconds contentLimit{2000};

void clearTimeout(guint& source) {
  if (source) g_source_remove(source);
  source = 0;
}

}  // namespace

struct LinuxShell::OnMainThread {
  OnMainThread(DesktopProgram& program, FirstCopy first, LinuxShellOptions options);
  ~OnMainThread();

  void fromPage(std::string message);
  // The web view is made when the window is to be shown and let go once it has been hidden
  // for the grace time, so that a program waiting in the tray keeps no web process. The page
  // holds nothing of its own: a new one says hello and gets the whole tree.
  PageView& ensurePage();
  void releasePage();
  void trim();
  // Out of sight, the next showing waits for a whole tree drawn anew (never the picture from
  // before the hide), and the view goes after the grace time.
  void visibilityChanged(bool visible);
  // Calls `step` once after `delay`, in place of what `source` was waiting for.
  void schedule(guint& source, milliseconds delay, void (OnMainThread::*step)());
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  static WebKitWebView* onCreateAutomationView(WebKitAutomationSession*, gpointer self);

  DesktopProgram& program;
  FirstCopy firstCopy;
  LinuxShellOptions options;
  bool inLoop = false;
  // The page's line is up from its hello until the next document starts loading; the engine
  // sends the whole state again on every hello, so nothing is kept meanwhile.
  bool pageUp = false;
  milliseconds grace = hiddenGrace();
  guint releaseTimer = 0;
  guint trimTimer = 0;
  std::optional<GdkRGBA> theme;  // the last drawn scene's, painted behind a new view

  // Under WebDriver the one context it drives stays for the run; otherwise each view has its
  // own, which ends with it together with its web and network processes.
  WebKitWebContext* automationContext = nullptr;
  MainWindow window;
  std::optional<PageView> page;
  Tray tray;
  SecretVault vault;
  DesktopNotifications notifications;
  LinuxPlatform platform;
  HandOverListener handOver;
  NetworkBack network;
  AwayWatch away;
  gulong animationsWatch = 0;
};

LinuxShell::OnMainThread::OnMainThread(DesktopProgram& givenProgram, FirstCopy first,
                                       LinuxShellOptions givenOptions)
    : program(givenProgram),
      firstCopy(std::move(first)),
      options(std::move(givenOptions)),
      tray([this](const std::string& id) { program.trayAction(id); }),
      vault([this](const std::string& title, const std::string& body) {
        notifications.show(title, body);
      }),
      notifications([this](std::string key) { program.noticeAction(std::move(key)); }),
      platform(window, tray, vault, notifications, LaunchAtLogin::fromEnvironment(),
               options.arguments, [this] { program.quit(); }),
      handOver(firstCopy.listeningSocket(), [this](const HandOver&) { program.secondStart(); }),
      network([this] { program.networkBack(); }),
      away({.away = [this](const core::AwaySignal& signal,
                           std::function<void()> saved) { program.userAway(signal, saved); },
            .back = [this](const core::AwaySignal& signal) { program.userBack(signal); },
            .active = [this](core::EpochMs atMs) { program.userActive(atMs); },
            .timeJumped = [this] { program.timeJumped(); }}) {
  GList* icons = appIconList();
  gtk_window_set_icon_list(window.window(), icons);
  g_list_free_full(icons, g_object_unref);
  // Whoever hides the window (the interface, or the window manager's close), the engine
  // knows: out of sight it draws nothing.
  window.onVisibilityChanged([this](bool visible) { visibilityChanged(visible); });
  // The window stands next to the icon, and where no tray shows it, it minimises instead.
  window.linkTray({.iconPosition = [this] { return tray.iconPosition(); },
                   .iconShown = [this] { return tray.shown(); }});
  // Never a blank window: it comes on the screen once its page has drawn, within a limit.
  window.waitForContent(contentLimit);
  if (options.automation) {
    automationContext = newPageContext(true);
    g_signal_connect(automationContext, "automation-started",
                     G_CALLBACK(&OnMainThread::onAutomationStarted), this);
  }
  ensurePage();
  // An entry written by an earlier copy elsewhere (a build tree, before the package) is made
  // to start this one; it touches only its own files, beside the window.
  std::thread([entry = LaunchAtLogin::fromEnvironment()] { entry.refresh(); }).detach();

  // Without a tray icon the program could never be reached again.
  if (auto created = tray.create(); !created.ok())
    throw std::runtime_error("cannot create the tray icon: " + created.rejection());

  // WebKit reads the desktop's animation setting for prefers-reduced-motion, but a page
  // already showing does not notice a change: it is loaded afresh.
  animationsWatch =
      g_signal_connect_swapped(gtk_settings_get_default(), "notify::gtk-enable-animations",
                               G_CALLBACK(+[](OnMainThread* self) {
                                 if (self->page) self->page->reload();
                               }),
                               this);
}

LinuxShell::OnMainThread::~OnMainThread() {
  if (animationsWatch) g_signal_handler_disconnect(gtk_settings_get_default(), animationsWatch);
  clearTimeout(releaseTimer);
  clearTimeout(trimTimer);
  window.removeContent();
  page.reset();
  if (automationContext) {
    g_signal_handlers_disconnect_by_data(automationContext, this);
    g_object_unref(automationContext);
  }
}

PageView& LinuxShell::OnMainThread::ensurePage() {
  if (page) return *page;
  recallFilePages();
  page.emplace(PageViewOptions{.context = automationContext, .automation = options.automation},
               PageView::Callbacks{
                   .message = [this](std::string text) { fromPage(std::move(text)); },
                   .loading = [this] { pageUp = false; },
                   .openOutside = [](std::string url) { openInDefaultHandler(url); },
                   .drawn =
                       [this] {
                         theme = page->backgroundColour();
                         window.contentDrawn();
                       },
               });
  if (theme) page->setBackgroundColour(*theme);
  window.setContent(page->widget());
  page->load();
  return *page;
}

void LinuxShell::OnMainThread::releasePage() {
  // A minimized window comes back without asking for a showing: it keeps its page.
  if (!page || window.visible() || window.minimized()) return;
  window.removeContent();
  page.reset();
  pageUp = false;
  // The view's memory goes back to the system once its last pieces are freed, a moment after
  // its processes have ended; so do the library pages it touched, until the next showing.
  schedule(trimTimer, milliseconds(1000), &OnMainThread::trim);
}

void LinuxShell::OnMainThread::trim() {
  malloc_trim(0);
  // A showing since then needs those pages again.
  if (!page) releaseFilePages();
}

void LinuxShell::OnMainThread::visibilityChanged(bool visible) {
  clearTimeout(releaseTimer);
  if (visible) {
    ensurePage();
  } else {
    if (page) page->expectTree();
    window.waitForContent(contentLimit);
    schedule(releaseTimer, grace, &OnMainThread::releasePage);
  }
  program.windowVisibility(visible);
}

void LinuxShell::OnMainThread::schedule(guint& source, milliseconds delay,
                                        void (OnMainThread::*step)()) {
  clearTimeout(source);
  struct Call {
    OnMainThread* self;
    guint* source;
    void (OnMainThread::*step)();
  };
  source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      +[](gpointer data) -> gboolean {
        auto* call = static_cast<Call*>(data);
        *call->source = 0;
        (call->self->*call->step)();
        return G_SOURCE_REMOVE;
      },
      new Call{this, &source, step}, +[](gpointer data) { delete static_cast<Call*>(data); });
}

void LinuxShell::OnMainThread::onAutomationStarted(WebKitWebContext*,
                                                   WebKitAutomationSession* session,
                                                   gpointer self) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(&OnMainThread::onCreateAutomationView),
                   self);
}

// The driver takes the view there is, or a new one once the last was let go.
WebKitWebView* LinuxShell::OnMainThread::onCreateAutomationView(WebKitAutomationSession*,
                                                                gpointer self) {
  return static_cast<OnMainThread*>(self)->ensurePage().view();
}

void LinuxShell::OnMainThread::fromPage(std::string message) {
  if (!pageUp && message.find(R"("type":"hello")") != std::string::npos) pageUp = true;
  program.pageMessage(std::move(message));
}

LinuxShell::LinuxShell(DesktopProgram& program, FirstCopy firstCopy, LinuxShellOptions options)
    : onMain_(std::make_unique<OnMainThread>(program, std::move(firstCopy), std::move(options))) {}

LinuxShell::~LinuxShell() = default;

HostPlatform& LinuxShell::platform() {
  return onMain_->platform;
}

void LinuxShell::postToMain(std::function<void()> task) {
  auto* held = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void LinuxShell::sendToPage(const std::string& message) {
  if (onMain_->pageUp && onMain_->page) onMain_->page->send(message);
}

void LinuxShell::runLoop() {
  // Logging out or a service manager's stop ends the program as a quit would, tray icon
  // removed and status 0.
  auto onStop = +[](gpointer program) -> gboolean {
    static_cast<DesktopProgram*>(program)->quit();
    return G_SOURCE_CONTINUE;
  };
  const guint term = g_unix_signal_add(SIGTERM, onStop, &onMain_->program);
  const guint interrupt = g_unix_signal_add(SIGINT, onStop, &onMain_->program);
  // A start that keeps the window hidden lets the view go like any hide.
  if (!onMain_->window.visible())
    onMain_->schedule(onMain_->releaseTimer, onMain_->grace, &OnMainThread::releasePage);
  onMain_->inLoop = true;
  gtk_main();
  onMain_->inLoop = false;
  g_source_remove(term);
  g_source_remove(interrupt);
}

void LinuxShell::endLoop() {
  // A failure reported before the loop has started ends it as soon as it starts.
  if (onMain_->inLoop)
    gtk_main_quit();
  else
    postToMain([] { gtk_main_quit(); });
}

void LinuxShell::close() {
  // What the engine had posted to this thread runs out first, while everything it reaches
  // is still here.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  // Leaving: the window goes from the screen and the icon from the tray before the process
  // ends.
  onMain_->window.hide();
  onMain_->tray.remove();
}

}  // namespace zelk::host
