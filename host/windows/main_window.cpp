/*
 * Keeps one borderless pop-up whose size is remembered in logical units of 96 to the inch and
 * scaled to the DPI of the monitor it is on. create() comes first: without a window the calls that
 * return an outcome answer with a rejection. Those calls act on the window, and the messages
 * Windows sends in response come to onMessage, which passes size, position and visibility changes
 * on to the stored callbacks.
 */
#include "host/windows/main_window.h"

#include <shellscalingapi.h>

#include <cmath>
#include <stdexcept>

#include "host/common/app_identity.h"
#include "host/common/host_platform.h"
#include "host/common/placement.h"
#include "host/windows/owned_window.h"
#include "host/windows/system_error.h"
#include "host/windows/wide_text.h"

namespace zelk::host::windows {
namespace {

constexpr wchar_t windowClassName[] = L"com.ovk.zelk-main";

// Rounds to the nearest pixel, halves away from zero: 301 at 144 DPI is 451.5 and gives 452.
int physical(int logical, UINT dpi) {
  return static_cast<int>(std::lround(logical * static_cast<double>(dpi) / 96.0));
}

UINT windowDpi(HWND window) {
  // Zero means the DPI could not be read; 96 then leaves sizes unscaled, where 0 would shrink them
  // to nothing.
  const UINT dpi = GetDpiForWindow(window);
  return dpi ? dpi : 96;
}

}  // namespace

MainWindow::~MainWindow() {
  if (window_) DestroyWindow(window_);
}

void MainWindow::create(int width, int height, Resized resized) {
  // Stored before the window is made, because messages sent during its creation can already reach
  // onMessage, which reads these members.
  resized_ = std::move(resized);
  logicalWidth_ = width;
  logicalHeight_ = height;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const WindowClass windowClass{
      .name = windowClassName,
      .style = CS_DROPSHADOW,
      .icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(32512), IMAGE_ICON, 0, 0,
                                            LR_DEFAULTSIZE | LR_SHARED)),
      .cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)),  // the arrow
  };
  const std::wstring title = toWideLenient(mainWindow.title);
  // A pop-up: no caption, no frame, no sizing border, no minimize or maximize box; a tool
  // window has no taskbar button.
  window_ = createOwnedWindow(this, windowClass,
                              {.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
                               .style = WS_POPUP | WS_CLIPCHILDREN,
                               .title = title.c_str(),
                               .x = CW_USEDEFAULT,
                               .y = CW_USEDEFAULT,
                               .width = width,
                               .height = height},
                              "the main window");
  // The window was created with logical numbers as pixels, since its DPI can be asked only once it
  // exists. At 144 DPI a width of 400 becomes 600 here.
  setSize(width, height);
}

Outcome<> MainWindow::setSize(int width, int height) {
  if (!window_) return Rejection{std::string(rejection::noMainWindow)};
  // Recorded before the resize, so that a DPI change scales from the new size and not the previous
  // one.
  logicalWidth_ = width;
  logicalHeight_ = height;
  const UINT dpi = windowDpi(window_);
  if (!SetWindowPos(window_, nullptr, 0, 0, physical(width, dpi), physical(height, dpi),
                    SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
    return Rejection{describeLastError("resizing the window")};
  return done();
}

Outcome<> MainWindow::show() {
  if (!window_) return Rejection{std::string(rejection::noMainWindow)};
  // ShowWindow returns whether the window was visible before, not whether it worked, so there is
  // no failure to report.
  ShowWindow(window_, SW_SHOW);
  return done();
}

Outcome<> MainWindow::focus() {
  if (!window_) return Rejection{std::string(rejection::noMainWindow)};
  SetForegroundWindow(window_);
  SetFocus(window_);
  return done();
}

Outcome<> MainWindow::hide() {
  if (!window_) return Rejection{std::string(rejection::noMainWindow)};
  ShowWindow(window_, SW_HIDE);
  return done();
}

Outcome<> MainWindow::positionNearTray() {
  if (!window_) return Rejection{std::string(rejection::noMainWindow)};
  SetLastError(0);
  HMONITOR current = MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
  // Always asked, as the fall-back when the window's own monitor cannot be told.
  const POINT origin{0, 0};
  HMONITOR primary = MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
  HMONITOR chosen = current ? current : primary;
  if (!chosen) return Rejection{std::string(rejection::noMonitor)};

  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(chosen, &info)) return Rejection{describeLastError("reading the monitor")};
  UINT dpiX = 0;
  UINT dpiY = 0;
  // 144 DPI gives 1.5; if the monitor's DPI cannot be read, placement goes on unscaled.
  const double scale = SUCCEEDED(GetDpiForMonitor(chosen, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX
                           ? dpiX / 96.0
                           : 1.0;
  RECT outer{};
  if (!GetWindowRect(window_, &outer))
    return Rejection{describeLastError("reading the window size")};

  // Edges become a width and height: a monitor from 1920 to 4480 has left 1920 and width 2560.
  const MonitorBounds bounds{info.rcMonitor.left, info.rcMonitor.top,
                             info.rcMonitor.right - info.rcMonitor.left,
                             info.rcMonitor.bottom - info.rcMonitor.top};
  const WindowPosition position =
      placeNearTray(bounds, scale, outer.right - outer.left, outer.bottom - outer.top);
  // The zero size is ignored because of SWP_NOSIZE.
  if (!SetWindowPos(window_, nullptr, position.x, position.y, 0, 0,
                    SWP_ASYNCWINDOWPOS | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE))
    return Rejection{describeLastError("moving the window")};
  return done();
}

LRESULT MainWindow::onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window_) window_ = window;  // messages during CreateWindowExW come first
  switch (message) {
    case WM_CLOSE:
      // Only hidden: the window, its page and everything the interface holds live on.
      ShowWindow(window_, SW_HIDE);
      return 0;
    case WM_SIZE:
    case WM_MOVE:
      if (resized_) resized_();
      return 0;
    case WM_SHOWWINDOW:
      // This message comes before the change takes effect, so inside the callback IsWindowVisible
      // still gives the old state.
      if (visibilityChanged_) visibilityChanged_(wParam != FALSE);
      return DefWindowProcW(window_, message, wParam, lParam);
    case WM_DPICHANGED: {
      // The same device-independent size on the new monitor, where the system suggests.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      // Scaling from the logical size each time keeps rounding from adding up as the window goes
      // back and forth between monitors.
      const UINT dpi = HIWORD(wParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, physical(logicalWidth_, dpi),
                   physical(logicalHeight_, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_GETMINMAXINFO:
      // Left as it came, so the size limits the system filled in stand.
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

}  // namespace zelk::host::windows
