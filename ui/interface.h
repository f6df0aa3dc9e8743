#pragma once

// The whole interface as every face runs it, on the engine thread: the start routine and
// the root controller over one HostBridge, drawing through one page sink (render trees out)
// and fed with what the page and the host tell it. Platform-free; a face makes one for the
// run and calls these members on the engine thread, each inside one post.
//
// A page that says hello is ready to draw and gets the current tree. Hellos before the start
// has ended need nothing: the start's own first render reaches the page.
//
// It owns the service transport, so that the transport's own thread has ended before the
// engine's loop, which that thread posts to, is destroyed.

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <string>

#include "client/transport.h"
#include "core/away.h"
#include "tracker/local_store.h"
#include "ui/app_config.h"
#include "ui/host_bridge.h"
#include "ui/page_messages.h"
#include "ui/start_interface.h"

namespace zelk::ui {

class Interface {
 public:
  // Sends one page-link message (JSON text) to the page.
  using SendToPage = std::function<void(std::string message)>;
  // A start that failed; only a wrong build or environment setting can make one.
  using StartFailed = std::function<void(std::string description)>;

  // `transport` null: the system's own.
  Interface(boost::asio::any_io_executor executor, HostBridge& bridge,
            std::shared_ptr<tracker::LocalStore> store, AppConfig config, SendToPage send,
            std::shared_ptr<client::Transport> transport = nullptr);
  // On the engine thread: ends the transport's thread first, then everything the start made.
  ~Interface();

  // Starts the interface. A start that fails calls `failed`, or without one writes
  // "error while running Zelk: " and the reason to standard error.
  void start(StartFailed failed = nullptr);
  // One page-link message. Hello, user events and the page's own "online" notice are acted
  // on; a tray click is the browser face's and left to it.
  void pageMessage(const PageMessage& message);
  // A tray choice: the icon clicked or a second start ("open"), or a menu entry's id.
  void trayAction(const std::string& id);
  // The host hid the window on its own or showed it again.
  void windowVisibility(bool shown);
  // The operating system reports the network back: the tracker flushes at once.
  void networkBack();
  // The host's signs of the user leaving this PC and coming back (RootController::userAway).
  // A sign of going is kept durably before userAway returns.
  void userAway(const core::AwaySignal& signal);
  void userBack(const core::AwaySignal& signal);
  void userActive(core::EpochMs atMs);
  // The wall clock jumped (a resume, a clock step): the day is asked for at once.
  void timeJumped();

  // Null until the start has ended.
  StartedInterface* started() { return started_.get(); }

 private:
  boost::asio::any_io_executor executor_;
  HostBridge& bridge_;
  std::shared_ptr<tracker::LocalStore> store_;
  AppConfig config_;
  SendToPage send_;
  std::shared_ptr<client::Transport> transport_;
  std::unique_ptr<StartedInterface> started_;
};

}  // namespace zelk::ui
