#pragma once

// The interface's start: the service client over the bridge's token store, the tracker over
// the client and the outbox, its boot, the decision whether the window opens at all after a
// launch at login, the first show, and the root controller. Nothing is drawn and the window
// stays hidden until the boot has ended.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>

#include "client/transport.h"
#include "engine/clock.h"
#include "engine/sleep.h"
#include "engine/uuid.h"
#include "tracker/local_store.h"
#include "ui/app_config.h"
#include "ui/host_bridge.h"

namespace zelk::client {
class ApiClient;
}
namespace zelk::tracker {
class OutboxStore;
class Tracker;
}  // namespace zelk::tracker

namespace zelk::ui {

class RootController;
class TrackerAdapter;

struct InterfaceDeps {
  boost::asio::any_io_executor executor;
  HostBridge& bridge;
  std::shared_ptr<tracker::LocalStore> store;
  // Sends one page-link message to the page.
  std::function<void(std::string message)> sendToPage;
  // Seams for tests; left empty the program's own are used (libcurl, the system clock,
  // steady timers, random UUIDs, the device's zone).
  std::shared_ptr<client::Transport> transport = nullptr;
  engine::Clock clock = nullptr;
  engine::Sleep sleep = nullptr;
  engine::UuidMaker uuid = nullptr;
  std::optional<std::string> deviceTimezone = std::nullopt;
};

// Everything the start made; lives as long as the program, and must outlive the executor's
// work.
class StartedInterface {
 public:
  ~StartedInterface();
  RootController& controller() { return *controller_; }
  tracker::Tracker& tracker() { return *tracker_; }
  bool shownAtLaunch() const { return shownAtLaunch_; }

 private:
  friend boost::asio::awaitable<std::unique_ptr<StartedInterface>> startInterface(AppConfig,
                                                                                  InterfaceDeps);
  StartedInterface() = default;
  std::shared_ptr<client::ApiClient> client_;
  std::shared_ptr<tracker::OutboxStore> outbox_;
  std::shared_ptr<tracker::Tracker> tracker_;
  std::unique_ptr<TrackerAdapter> port_;
  std::unique_ptr<RootController> controller_;
  bool shownAtLaunch_ = false;
};

boost::asio::awaitable<std::unique_ptr<StartedInterface>> startInterface(AppConfig config,
                                                                         InterfaceDeps deps);

}  // namespace zelk::ui
