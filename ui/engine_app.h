#pragma once

// The whole interface as every face runs it: the start routine and the root controller over
// one HostBridge, drawing through one page sink (render trees out) and fed with the page's
// messages (events in). Platform-free; a face only moves texts between its page and this
// object, on the engine thread.
//
// A page that says hello is ready to draw and gets the current tree. Hellos before the start
// has ended need nothing: the start's own first render reaches the page.

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tracker/local_store.h"
#include "ui/app_config.h"
#include "ui/host_bridge.h"
#include "ui/page_messages.h"
#include "ui/start_app.h"

namespace zelk::ui {

class EngineApp {
 public:
  // Sends one page-link message (JSON text) to the page.
  using SendToPage = std::function<void(std::string message)>;

  EngineApp(boost::asio::any_io_executor executor, HostBridge& bridge,
            std::shared_ptr<tracker::LocalStore> store, AppConfig config, SendToPage send);
  ~EngineApp();

  // Starts the interface. A start that fails (only a wrong build or environment setting can
  // make it) writes "error while running Zelk: " and the reason to standard error.
  void start();
  // One page-link message. Hello, user events and the page's own "online" notice are acted
  // on; a tray click is the browser face's and left to it.
  void pageMessage(const PageMessage& message);
  // The operating system reports the network back: the tracker flushes at once.
  void networkBack();

  // Null until the start has ended.
  App* app() { return app_.get(); }

 private:
  boost::asio::any_io_executor executor_;
  HostBridge& bridge_;
  std::shared_ptr<tracker::LocalStore> store_;
  AppConfig config_;
  SendToPage send_;
  std::unique_ptr<App> app_;
};

}  // namespace zelk::ui
