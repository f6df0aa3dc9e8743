#pragma once

// The engine of a desktop face, put together the same way on every platform: the engine
// thread (EngineRunner), the MainThreadChannel over the platform's HostPlatform, the
// DesktopBridge and the EngineApp. A platform supplies its HostPlatform, "post to main" and
// "send to page", and tells the engine what happens on its side through the members below.
//
// Every member is called on the host's main thread. The platform's `sendToPage` is called
// there too, with each page-link text in order, so it may hand it straight to its web view.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine_runner.h"
#include "host/common/host_platform.h"
#include "host/common/main_thread_channel.h"
#include "tracker/local_store.h"
#include "ui/app_config.h"

namespace zelk::ui {
class DesktopBridge;
class EngineApp;
}  // namespace zelk::ui

namespace zelk::host {

class DesktopEngine {
 public:
  using SendToPage = std::function<void(std::string message)>;

  struct Options {
    HostPlatform& platform;  // outlives the engine
    MainThreadChannel::PostToMain postToMain;
    SendToPage sendToPage;
    std::shared_ptr<tracker::LocalStore> store;
    ui::AppConfig config;
    std::chrono::milliseconds hostCallLimit = MainThreadChannel::defaultTimeLimit;
  };

  explicit DesktopEngine(Options options);
  // Stops the engine if stop() has not.
  ~DesktopEngine();
  DesktopEngine(const DesktopEngine&) = delete;
  DesktopEngine& operator=(const DesktopEngine&) = delete;

  // Starts the engine thread and the interface's start routine. An exception that escapes
  // the engine ends it; `onFailure` then runs on the main thread with its description.
  void start(std::function<void(std::string description)> onFailure = nullptr);

  // One text from the page (hello, a user event, the page's own online notice).
  void pageMessage(std::string json);
  // The tray icon clicked ("open"), a tray menu entry chosen (its id), or a later copy of
  // the program handing over ("open").
  void trayAction(std::string id);
  // The system reports the network available again: the engine flushes at once.
  void networkBack();

  // Ends the engine for the quit: its objects are destroyed on its own thread, then the
  // thread ends. Host calls still waiting get no answer; later events are dropped.
  void stop();

 private:
  Options options_;
  engine::EngineRunner runner_;
  // Engine thread only, from start() to stop().
  std::shared_ptr<MainThreadChannel> channel_;
  std::unique_ptr<ui::DesktopBridge> bridge_;
  std::unique_ptr<ui::EngineApp> app_;
};

}  // namespace zelk::host
