#pragma once

// The program's one window, made once at start-up from the fixed description and kept
// until the program ends: hidden at first, no title bar or frame, above other windows, in
// neither taskbar nor pager, never resized or maximized by the user. A close request (Alt+F4,
// a close from another program) only hides it; the interface is not told. Where no tray
// shows the icon, the window could not be reached again once hidden: it is then in the
// taskbar, and a close request minimizes it instead.
//
// Its content, the web view, may come and go while it is hidden.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>

#include "host/common/outcome.h"
#include "host/common/placement.h"

namespace zelk::host {

class MainWindow {
 public:
  // `content` (the web view), when given, is placed in the window, which keeps it.
  explicit MainWindow(GtkWidget* content = nullptr);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return window_; }
  // Whether the window is meant to be on the screen: mapped and not minimized, or asked to
  // show and waiting for its content's first drawing (waitForContent).
  bool visible() const;
  // Whether it can be seen: mapped, neither unseen while its content draws nor minimized.
  bool onScreen() const;
  // In the taskbar (only where no tray shows the icon), from where the window manager
  // restores it without a show().
  bool minimized() const { return minimized_; }

  // Puts `content` in the window in place of what it held, at the window's size.
  void setContent(GtkWidget* content);
  // Takes the content out; the window keeps no reference to it.
  void removeContent();

  // What the window asks of the tray: where its icon is (GDK's screen coordinates, nullopt
  // when unknown) and whether any tray shows it. Without a link the icon counts as shown
  // and its place as unknown.
  struct TrayLink {
    std::function<std::optional<ScreenPoint>()> iconPosition;
    std::function<bool()> iconShown;
  };
  void linkTray(TrayLink link) { tray_ = std::move(link); }

  // From now on the first show() after each call waits until contentDrawn(), at most
  // `budget`, so the window never comes up empty or stale; the content still draws
  // meanwhile (visible() is true). On X11 the window is mapped unseen meanwhile (an empty
  // shape), so that the web view paints as for a window on the screen.
  void waitForContent(std::chrono::milliseconds budget);
  // The content has drawn its first whole picture: a held show happens now.
  void contentDrawn();

  // Sizes in device-independent pixels: the page's size, which is the window's whole size.
  Outcome<> setSize(int width, int height);
  Outcome<> show();
  Outcome<> focus();
  Outcome<> hide();
  // The corner of the work area nearest the tray icon, on the monitor holding the icon, else
  // the one holding the window, else the primary one (placement.h).
  Outcome<> positionNearTray();

  // Called whenever visible() changes, for whatever reason.
  void onVisibilityChanged(std::function<void(bool visible)> handler) {
    visibilityChanged_ = std::move(handler);
  }

 private:
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onMapChanged(GtkWidget*, gpointer self);
  static gboolean onStateChanged(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean onContentBudgetSpent(gpointer self);

  bool trayShown() const;
  // In the taskbar, and minimizable, exactly while no tray shows the icon.
  void followTray();
  void showNow();
  void reportVisibility();
  // Mapped with no shape at all, seen nowhere and taking no clicks; false where shapes are
  // missing (Wayland), and the window then stays unmapped until it is shown.
  bool mapUnseen();
  void reveal();

  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  TrayLink tray_;
  std::function<void(bool)> visibilityChanged_;
  bool minimized_ = false;
  bool reportedVisible_ = false;
  // A show asked for while the content has not drawn yet.
  bool contentPending_ = false;
  bool showHeld_ = false;
  bool focusHeld_ = false;
  bool unseen_ = false;
  int width_ = 0;
  int height_ = 0;
  std::chrono::milliseconds contentBudget_{0};
  guint budgetTimer_ = 0;
};

}  // namespace zelk::host
