#pragma once

// The program's one window, made once at start-up from the fixed description and kept
// until the program ends: hidden at first, no title bar or frame, above other windows, in
// neither taskbar nor pager, never resized, maximized or minimized by the user. A close
// request (Alt+F4, a close from another program) only hides it; the interface is not told.

#include <gtk/gtk.h>

#include <functional>

#include "host/common/outcome.h"

namespace zelk::host {

class MainWindow {
 public:
  // `content` (the web view) is placed in the window, which keeps it.
  explicit MainWindow(GtkWidget* content);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return window_; }
  bool visible() const;

  // Sizes in device-independent pixels: the page's size, which is the window's whole size.
  Outcome<> setSize(int width, int height);
  Outcome<> show();
  Outcome<> focus();
  Outcome<> hide();
  // Bottom-right corner of the monitor holding the window (else the primary one).
  Outcome<> positionNearTray();

  // Called after the window has been mapped or unmapped, for whatever reason.
  void onVisibilityChanged(std::function<void(bool visible)> handler) {
    visibilityChanged_ = std::move(handler);
  }

 private:
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onMapChanged(GtkWidget*, gpointer self);

  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  std::function<void(bool)> visibilityChanged_;
};

}  // namespace zelk::host
