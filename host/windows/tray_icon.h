#pragma once

// The program's icon in the notification area, owned by a hidden top-level window (a
// message-only window never hears TaskbarCreated). Left button up reports "open"; the
// context menu, rebuilt whole on every update, opens at the cursor and reports the chosen
// entry's id. Balloons from the icon are the desktop notifications; a click on one reports
// "open" too. The owner window's title is the tooltip the notification area was last given.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/common/outcome.h"
#include "host/common/tray_menu.h"
#include "ui/tray_items.h"

namespace zelk::host::windows {

inline constexpr UINT trayIconId = 1;
inline constexpr UINT trayCallbackMessage = WM_APP + 1;
// What NOTIFYICONDATAW's fields hold, their terminating zero left out.
inline constexpr std::size_t trayTipUnits = 127;
inline constexpr std::size_t balloonTitleUnits = 63;
inline constexpr std::size_t balloonTextUnits = 255;

class TrayIcon {
 public:
  using ActionHandler = std::function<void(std::string id)>;

  explicit TrayIcon(ActionHandler onAction);
  ~TrayIcon();  // removes the icon
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Adds the icon with `icon` and the tooltip "Zelk", without a menu. Throws
  // std::runtime_error when the window or the icon cannot be made.
  void create(HICON icon);
  bool exists() const { return added_; }

  Outcome<> setState(const std::vector<ui::TrayItem>& items, const std::string& tooltip);
  Outcome<> showBalloon(const std::string& title, const std::string& body);
  void remove();

  HWND window() const { return window_; }
  // The menu the next right click opens; nullptr before the first update.
  HMENU menu() const;
  // The tooltip the notification area holds now.
  const std::wstring& tooltip() const { return tooltip_; }

 private:
  struct Menu;

  template <class Owner>
  friend LRESULT CALLBACK forwardToOwner(HWND, UINT, WPARAM, LPARAM);
  LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  NOTIFYICONDATAW baseData(UINT flags) const;
  bool add();
  void readd();
  void openMenu();

  ActionHandler onAction_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  bool added_ = false;
  std::wstring tooltip_ = L"Zelk";
  TrayMenu model_;  // gives each rebuild fresh command ids
  std::shared_ptr<Menu> menu_;
  UINT taskbarCreated_ = 0;
};

// The icon group 32512 of this executable at the system's icon size (32 where it reports
// none); nullptr when the executable has none.
HICON loadApplicationIcon();

}  // namespace zelk::host::windows
