#pragma once

// The whole program as the plain-browser face runs it: the engine's LocalStore, the
// BrowserBridge, the start routine and the root controller, fed with the page link's
// messages. Platform-free; the face only moves texts between its sockets and this object,
// on the engine thread.
//
// Pages: the first page's hello lets the start go on (it tells whether this was a launch at
// login); every page is sent the current tree, title and tray; a page that says hello after
// the first counts as opening the program again, like a second start of the desktop
// program, and shows the window.

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tracker/local_store.h"
#include "ui/app_config.h"
#include "ui/browser_bridge.h"
#include "ui/start_app.h"

namespace zelk::ui {

class BrowserApp {
 public:
  using SendToPages = std::function<void(std::string message)>;

  BrowserApp(boost::asio::any_io_executor executor, std::shared_ptr<tracker::LocalStore> store,
             AppConfig config, SendToPages send);
  ~BrowserApp();

  // Starts the interface; it waits for the first page before deciding about the window.
  void start();
  // One JSON text from a page.
  void pageMessage(std::string_view json);

  BrowserBridge& bridge() { return bridge_; }
  // Null until the start has ended.
  App* app() { return app_.get(); }

 private:
  boost::asio::any_io_executor executor_;
  std::shared_ptr<tracker::LocalStore> store_;
  AppConfig config_;
  SendToPages send_;
  BrowserBridge bridge_;
  std::unique_ptr<App> app_;
  int hellos_ = 0;
};

}  // namespace zelk::ui
