#include "host/windows/tray_icon.h"

#include <shellapi.h>

#include <stdexcept>

#include "host/common/host_platform.h"
#include "host/common/utf16_text.h"
#include "host/windows/owned_window.h"
#include "host/windows/system_error.h"
#include "host/windows/wide_text.h"

namespace zelk::host::windows {
namespace {

constexpr wchar_t ownerClassName[] = L"com.ovk.zelk-tray";
constexpr UINT_PTR readdTimer = 1;
constexpr UINT readdRetryMs = 2'000;

template <std::size_t N>
void copyField(wchar_t (&field)[N], const std::wstring& text) {
  // Cuts to the array's size less one, so the zero always fits: a 200-unit text in a 64-unit field
  // copies 63 and ends at field[63].
  const std::size_t length = std::min(text.size(), N - 1);
  text.copy(field, length);
  field[length] = L'\0';
}

}  // namespace

// One built menu and what its entries' command ids stand for, kept alive while it is open
// even if an update replaces it meanwhile (the menu's modal loop goes on serving posted host
// calls).
struct TrayIcon::Menu {
  HMENU handle = nullptr;
  TrayMenu model;
  ~Menu() {
    if (handle) DestroyMenu(handle);
  }
};

TrayIcon::TrayIcon(ActionHandler onAction) : onAction_(std::move(onAction)) {}

TrayIcon::~TrayIcon() {
  // The icon goes before its window, because the shell's delete request names the icon by that
  // window.
  remove();
  if (window_) DestroyWindow(window_);
}

void TrayIcon::create(HICON icon) {
  if (!icon) throw std::runtime_error("creating the tray icon: the program has no icon");
  icon_ = icon;
  window_ = createOwnedWindow(this, {.name = ownerClassName},
                              {.exStyle = WS_EX_TOOLWINDOW, .style = WS_POPUP, .title = L"Zelk"},
                              "the tray window");
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  if (!add()) throw std::runtime_error(describeLastError("adding the tray icon"));
}

// The window and id together tell the shell which icon is meant; flags names the fields it should
// read, so a caller sets just those.
NOTIFYICONDATAW TrayIcon::baseData(UINT flags) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_;
  data.uID = trayIconId;
  data.uFlags = flags;
  return data;
}

// Returns false only when the shell refuses both the add and the modify. Using tooltip_ gives an
// icon added again its last accepted tooltip.
bool TrayIcon::add() {
  NOTIFYICONDATAW data = baseData(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  data.uCallbackMessage = trayCallbackMessage;
  data.hIcon = icon_;
  copyField(data.szTip, tooltip_);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) {
    // Still there from before a shell restart that did not take it away.
    if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return false;
  }
  // The shell forgets the version with the icon: set it after every add.
  data.uVersion = NOTIFYICON_VERSION_4;
  // Version 4 packs the event into the low word of lParam and the icon id into the high word,
  // which handle relies on.
  Shell_NotifyIconW(NIM_SETVERSION, &data);
  added_ = true;
  return true;
}

// Runs from the restart message and from the timer. Setting a timer with the same id replaces it,
// so repeated failures leave one running.
void TrayIcon::readd() {
  // At logon the shell may not answer yet: try again until it does.
  if (add())
    KillTimer(window_, readdTimer);
  else
    SetTimer(window_, readdTimer, readdRetryMs, nullptr);
}

HMENU TrayIcon::menu() const {
  return menu_ ? menu_->handle : nullptr;
}

void TrayIcon::remove() {
  if (!added_) return;
  NOTIFYICONDATAW data = baseData(0);
  Shell_NotifyIconW(NIM_DELETE, &data);
  added_ = false;
}

Outcome<> TrayIcon::setState(const std::vector<ui::TrayItem>& items, const std::string& tooltip) {
  auto menu = std::make_shared<Menu>();
  menu->handle = CreatePopupMenu();
  if (!menu->handle) return Rejection{describeLastError("creating the tray menu")};
  model_.rebuild(items);
  menu->model = model_;
  for (const TrayMenuEntry& entry : menu->model.entries()) {
    BOOL appended = FALSE;
    if (entry.separator) {
      appended = AppendMenuW(menu->handle, MF_SEPARATOR, 0, nullptr);
    } else {
      const UINT flags = MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED);
      // '&' would mark an access key and vanish from the caption.
      std::wstring label;
      for (wchar_t c : toWideLenient(entry.label)) {
        label += c;
        if (c == L'&') label += L'&';
      }
      appended = AppendMenuW(menu->handle, flags, static_cast<UINT_PTR>(entry.id), label.c_str());
    }
    if (!appended) return Rejection{describeLastError("adding a tray menu entry")};
  }
  if (!added_) return Rejection{std::string(rejection::trayNotReady)};
  menu_ = std::move(menu);

  const std::wstring tip = toWideLenient(cutToUtf16Units(tooltip, trayTipUnits));
  NOTIFYICONDATAW data = baseData(NIF_TIP | NIF_SHOWTIP);
  copyField(data.szTip, tip);
  if (!Shell_NotifyIconW(NIM_MODIFY, &data))
    return Rejection{describeLastError("setting the tray tooltip")};
  tooltip_ = tip;
  // The owner window's title repeats it, for tools that read windows (the shell's copy is
  // out of their reach).
  SetWindowTextW(window_, tooltip_.c_str());
  return done();
}

Outcome<> TrayIcon::showBalloon(const std::string& title, const std::string& body) {
  if (!added_) return Rejection{std::string(rejection::trayNotReady)};
  NOTIFYICONDATAW data = baseData(NIF_INFO);
  copyField(data.szInfoTitle, toWideLenient(cutToUtf16Units(title, balloonTitleUnits)));
  copyField(data.szInfo, toWideLenient(cutToUtf16Units(body, balloonTextUnits)));
  // NIIF_USER makes the shell take the picture from hBalloonIcon.
  data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
  data.hBalloonIcon = icon_;
  if (!Shell_NotifyIconW(NIM_MODIFY, &data))
    return Rejection{describeLastError("showing the notification")};
  return done();
}

void TrayIcon::openMenu() {
  std::shared_ptr<Menu> menu = menu_;
  if (!menu) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  // In the foreground, so that a click elsewhere closes the menu; WM_NULL afterwards, or
  // the next opening closes at once.
  SetForegroundWindow(window_);
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu->handle, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN,
                     cursor.x, cursor.y, 0, window_, nullptr));
  PostMessageW(window_, WM_NULL, 0, 0);
  if (auto action = menu->model.actionFor(static_cast<std::int32_t>(chosen)); action && onAction_)
    onAction_(*action);
}

LRESULT TrayIcon::onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window_) window_ = window;  // messages during CreateWindowExW come first
  if (message == trayCallbackMessage) {
    if (HIWORD(lParam) != trayIconId) return 0;
    switch (LOWORD(lParam)) {
      case WM_LBUTTONUP:
      case NIN_BALLOONUSERCLICK:  // the window comes up at whatever the balloon told of
        if (onAction_) onAction_("open");
        break;
      case WM_CONTEXTMENU:
        openMenu();
        break;
      default:
        break;
    }
    return 0;
  }
  if (taskbarCreated_ && message == taskbarCreated_) {
    added_ = false;
    readd();
    return 0;
  }
  if (message == WM_TIMER && wParam == readdTimer) {
    readd();
    return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

HICON loadApplicationIcon() {
  const int width = GetSystemMetrics(SM_CXICON);
  const int height = GetSystemMetrics(SM_CYICON);
  // LR_SHARED leaves the icon to the system, so no caller may destroy it.
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512),
                                       IMAGE_ICON, width > 0 ? width : 32, height > 0 ? height : 32,
                                       LR_DEFAULTCOLOR | LR_SHARED));
}

}  // namespace zelk::host::windows
