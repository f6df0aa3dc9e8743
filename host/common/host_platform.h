#pragma once

// What one platform (GTK, Win32, a test's fake) implements for the engine's host calls: one
// member per command of the program and per operation of the shell, each doing only the
// system calls. The engine calls them through MainThread (main_thread.h) with checked
// arguments; every member answers with a value or a rejection text, never by throwing.
//
// Every member is called on the host's main thread and runs to completion there, apart from
// the three launch-at-login operations, which may block on files or the registry: those are
// called on a worker thread of their own and must not touch the window or the tray.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/outcome.h"
#include "ui/tray_items.h"

namespace zelk::host {

// Rejection texts of the commands' own.
namespace rejection {
inline constexpr std::string_view noMainWindow = "no main window";
inline constexpr std::string_view noMonitor = "no monitor";
inline constexpr std::string_view trayNotReady = "tray not ready";
}  // namespace rejection

class HostPlatform {
 public:
  virtual ~HostPlatform() = default;

  // The vault. `value` has passed the vault's limit (vault_limit.h) before it gets here.
  // Nothing stored reads as nullopt; clearing nothing succeeds.
  virtual Outcome<std::optional<std::string>> getToken() = 0;
  virtual Outcome<> storeToken(const std::string& value) = 0;
  virtual Outcome<> clearToken() = 0;
  // Whether an argument of this process is "--autostarted" (launch_arguments.h).
  virtual bool wasAutostarted() = 0;
  // Moves the main window next to the tray (placement.h); "no main window", "no monitor" or
  // the window system's description.
  virtual Outcome<> positionNearTray() = 0;
  // Rebuilds the whole menu ("sep" ids as separators) and sets the tooltip, cut to the
  // platform's field with cutToUtf16Units; "tray not ready" before the icon exists.
  virtual Outcome<> setTrayState(const std::vector<ui::TrayItem>& items,
                                 const std::string& tooltip) = 0;
  // Asks the main loop to end with status 0 (tray icon removed); its answer may never arrive.
  virtual void quitApp() = 0;

  // The shell's window operations, on the main window; sizes in device-independent pixels.
  virtual Outcome<> setWindowSize(int width, int height) = 0;
  virtual Outcome<> showWindow() = 0;
  virtual Outcome<> focusWindow() = 0;
  virtual Outcome<> hideWindow() = 0;

  // Launch at login, on a worker thread.
  virtual Outcome<bool> autostartIsEnabled() = 0;
  virtual Outcome<> autostartEnable() = 0;
  virtual Outcome<> autostartDisable() = 0;

  // Desktop notifications; a desktop host grants permission from the start, so these two
  // normally answer true and "granted".
  virtual Outcome<bool> notificationPermissionGranted() = 0;
  virtual Outcome<std::string> requestNotificationPermission() = 0;  // "granted", "denied"...
  virtual Outcome<> showNotification(const std::string& title, const std::string& body) = 0;
  // In the default handler; only addresses that pass isOpenableAddress get here.
  virtual Outcome<> openUrl(const std::string& url) = 0;
};

}  // namespace zelk::host
