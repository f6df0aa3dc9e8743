#pragma once

// The whole program as the plain-browser face runs it: the engine's LocalStore, the
// BrowserBridge and the Interface, fed with the page link's messages. Platform-free; the
// face only moves texts between its sockets and this object, on the engine thread.
//
// Pages: the first page's hello lets the start go on (it tells whether this was a launch at
// login); every page is sent the current tree, title and tray; a page that says hello after
// the first counts as opening the program again, like a second start of the desktop
// program, and shows the window. The page's tray hook comes back as a tray click.
//
// A page out of sight (another tab, a minimised browser) says so; while every page that has
// said hello is out of sight, nothing is drawn (RootController::pageVisible).

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "tracker/local_store.h"
#include "ui/app_config.h"
#include "ui/browser_bridge.h"
#include "ui/interface.h"

namespace zelk::ui {

class BrowserInterface {
 public:
  using SendToPages = std::function<void(std::string message)>;

  BrowserInterface(boost::asio::any_io_executor executor,
                   std::shared_ptr<tracker::LocalStore> store, AppConfig config, SendToPages send);
  ~BrowserInterface();

  // Starts the interface; it waits for the first page before deciding about the window.
  void start() { app_.start(); }
  // One JSON text from a page; `page` tells the face's pages apart.
  void pageMessage(std::uint64_t page, std::string_view json);
  // The page's line has closed.
  void pageGone(std::uint64_t page);
  // Null until the start has ended.
  StartedInterface* app() { return app_.started(); }

 private:
  std::shared_ptr<tracker::LocalStore> store_;  // outlives the bridge that reads it
  BrowserBridge bridge_;
  Interface app_;
  int hellos_ = 0;
  std::set<std::uint64_t> pages_;        // those that said hello
  std::set<std::uint64_t> hiddenPages_;  // of those, the ones out of sight

  void followVisibility();
};

}  // namespace zelk::ui
