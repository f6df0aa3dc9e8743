#pragma once

// The interface's one view of whatever it runs in: the sign-in token store, the launch flag,
// the window, the tray, notifications, opening an address, launch at login and quitting.
// Two variants: host::DesktopBridge (typed calls onto the native host's main thread) and
// BrowserBridge (the plain-browser face, which keeps everything in the engine's LocalStore).
// The start routine hands `tokens()` to the service client and the rest to the root
// controller; nothing else touches the host. What the host tells the engine (a tray choice,
// the window hidden or shown) does not come through here: the face calls the interface
// directly (ui/interface.h).
//
// Every member is a coroutine on the engine thread. A refusal by the host arrives as
// HostRejection carrying the host's bare text; callers never show it.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/token_store.h"
#include "ui/tray_items.h"
#include "ui/window_size.h"

namespace zelk::ui {

// The host refused a call; what() is its one-line text, unchanged.
class HostRejection : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HostBridge {
 public:
  // Launch at login, as the user's switch in the settings.
  class Autostart {
   public:
    virtual ~Autostart() = default;
    virtual boost::asio::awaitable<bool> isEnabled() = 0;
    virtual boost::asio::awaitable<void> set(bool on) = 0;
  };

  virtual ~HostBridge() = default;

  // Where the service client keeps the sign-in tokens.
  virtual std::shared_ptr<client::TokenStore> tokens() = 0;
  // Whether this start came from the launch-at-login entry.
  virtual boost::asio::awaitable<bool> wasAutostarted() = 0;
  // Sizes the window, places it next to the tray, shows it and gives it focus, in that
  // order; the first step that fails ends the call.
  virtual boost::asio::awaitable<void> showWindow(WindowSize size) = 0;
  virtual boost::asio::awaitable<void> hideWindow() = 0;
  // Whether the window can be put away and brought back from a tray. A plain browser tab
  // has no tray to come back from: there the window stays, and stays live.
  virtual bool canHideWindow() const { return true; }
  // Whether the host tells when the user leaves this PC and comes back (a lock, a sleep, no
  // input); without it the interface asks nothing about time away.
  virtual bool tellsAway() const { return false; }
  virtual boost::asio::awaitable<void> setTray(std::vector<TrayItem> items,
                                               std::string tooltip) = 0;
  virtual boost::asio::awaitable<void> notify(std::string title, std::string body) = 0;
  virtual boost::asio::awaitable<void> openUrl(std::string url) = 0;
  virtual Autostart& autostart() = 0;
  virtual boost::asio::awaitable<void> quit() = 0;
};

}  // namespace zelk::ui
