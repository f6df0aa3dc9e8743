#pragma once

// The one window: a frameless pop-up that stays on top, has no taskbar button, cannot be
// resized, maximized or minimized, and casts a shadow. Created hidden; a close request
// (Alt+F4, or from outside) only hides it. Sizes are device-independent pixels, scaled by
// the DPI of the monitor the window is on.

#include <windows.h>

#include <functional>

#include "host/common/outcome.h"

namespace zelk::host::windows {

class MainWindow {
 public:
  // Runs when the window's client area changes size or moves (the web view follows it).
  using Resized = std::function<void()>;

  MainWindow() = default;
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Throws std::runtime_error when the window cannot be made.
  void create(int width, int height, Resized resized);
  HWND handle() const { return window_; }

  Outcome<> setSize(int width, int height);
  Outcome<> show();
  Outcome<> focus();
  Outcome<> hide();
  // Next to the tray: the bottom-right corner of the window's monitor (placement.h).
  Outcome<> positionNearTray();
  // Called when the window is shown or hidden, whoever asked (a close request too).
  void onVisibilityChanged(std::function<void(bool shown)> handler) {
    visibilityChanged_ = std::move(handler);
  }

 private:
  template <class Owner>
  friend LRESULT CALLBACK forwardToOwner(HWND, UINT, WPARAM, LPARAM);
  LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  int logicalWidth_ = 0;
  int logicalHeight_ = 0;
  Resized resized_;
  std::function<void(bool)> visibilityChanged_;
};

}  // namespace zelk::host::windows
