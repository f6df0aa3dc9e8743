/*
 * Carries out the host's requests by passing each to the window, the tray, the stored credential
 * or the launch-at-login entry, and returning that part's Outcome unchanged. Focusing also moves
 * on into the page, and quitting runs a callback given at construction. The two free functions at
 * the end need no object: one turns the process's command line into UTF-8, the other checks an
 * address before handing it to the shell.
 */
#include "host/windows/windows_platform.h"

#include <shellapi.h>

#include "host/common/launch_arguments.h"
#include "host/common/openable_address.h"
#include "host/windows/credential_vault.h"
#include "host/windows/system_error.h"
#include "host/windows/wide_text.h"

namespace zelk::host::windows {

// The window and tray are held by reference, so both must outlive this object.
WindowsPlatform::WindowsPlatform(MainWindow& window, TrayIcon& tray, LaunchAtLogin launchAtLogin,
                                 std::function<void()> focusPage, std::function<void()> quit)
    : window_(window),
      tray_(tray),
      launchAtLogin_(std::move(launchAtLogin)),
      focusPage_(std::move(focusPage)),
      quit_(std::move(quit)) {}

Outcome<std::optional<std::string>> WindowsPlatform::getToken() {
  return readCredentialToken();
}

Outcome<> WindowsPlatform::storeToken(const std::string& value) {
  return writeCredentialToken(value);
}

Outcome<> WindowsPlatform::clearToken() {
  return deleteCredentialToken();
}

bool WindowsPlatform::wasAutostarted() {
  const std::vector<std::string> arguments = processArguments();
  // The host:: prefix is needed: unqualified, the name would find this member instead of the free
  // function.
  return host::wasAutostarted(arguments);
}

Outcome<> WindowsPlatform::positionNearTray() {
  return window_.positionNearTray();
}

Outcome<> WindowsPlatform::setTrayState(const std::vector<ui::TrayItem>& items,
                                        const std::string& tooltip) {
  return tray_.setState(items, tooltip);
}

// Unlike focusPage_, quit_ is called without a check, so it must hold a callable.
void WindowsPlatform::quitApp() {
  // The loop ends; the window is hidden and the icon removed on the way out.
  quit_();
}

Outcome<> WindowsPlatform::setWindowSize(int width, int height) {
  return window_.setSize(width, height);
}

Outcome<> WindowsPlatform::showWindow() {
  return window_.show();
}

Outcome<> WindowsPlatform::focusWindow() {
  Outcome<> focused = window_.focus();
  // The page gets focus only after the window took it; an empty callback is skipped, as calling it
  // would throw.
  if (focused.ok() && focusPage_) focusPage_();
  return focused;
}

Outcome<> WindowsPlatform::hideWindow() {
  return window_.hide();
}

// The registry may be slow (roaming profiles, policies): these run on a worker.
Outcome<bool> WindowsPlatform::autostartIsEnabled() {
  return launchAtLogin_.isEnabled();
}

Outcome<> WindowsPlatform::autostartEnable() {
  return launchAtLogin_.enable();
}

Outcome<> WindowsPlatform::autostartDisable() {
  return launchAtLogin_.disable();
}

Outcome<bool> WindowsPlatform::notificationPermissionGranted() {
  // Nothing is asked of the system here; the constant agrees with the "granted" answered below.
  return true;
}

Outcome<std::string> WindowsPlatform::requestNotificationPermission() {
  return std::string("granted");
}

Outcome<> WindowsPlatform::showNotification(const std::string& title, const std::string& body) {
  return tray_.showBalloon(title, body);
}

Outcome<> WindowsPlatform::openUrl(const std::string& url) {
  return openInDefaultHandler(url);
}

std::vector<std::string> processArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  // A failed split gives an empty list, so callers cannot count on a program path being there.
  if (!list) return arguments;
  for (int i = 0; i < count; ++i)
    if (auto argument = fromWide(list[i])) arguments.push_back(std::move(*argument));
  // The array and its strings are one allocation, so this single call frees everything, and only
  // after the copies are made.
  LocalFree(list);
  return arguments;
}

Outcome<> openInDefaultHandler(const std::string& url) {
  if (!isOpenableAddress(url)) return Rejection{"not an address to open: " + url};
  const std::optional<std::wstring> wide = toWide(url);
  // This refusal leaves the address out, since its bytes are not valid UTF-8.
  if (!wide) return Rejection{"not an address to open"};
  // The returned HINSTANCE is really a number, hence the cast before comparing.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Above 32 is success; the rest are the old error numbers.
  if (result <= 32)
    return Rejection{"opening " + url + ": " + describeError(static_cast<DWORD>(result))};
  return done();
}

}  // namespace zelk::host::windows
