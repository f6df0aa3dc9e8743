#pragma once

// The desktop program, assembled once for every platform. It opens the store, checks the
// configuration, has the platform make its shell, starts the engine thread with the
// interface on it, serves the platform's loop, and ends in one order: the engine's work and
// the transport's thread first, then what they post to, then the window and the tray.
//
// A start that fails, anywhere in that, is reported once: "error while running Zelk: ..." on
// standard error and, where the platform has one, in a message a person sees; the status is
// then 1. A quit ends with 0.
//
// A platform supplies only its Shell: its HostPlatform, "post to main", "send to page" and
// its loop. The shell tells the program what happens on its side through the members below,
// on the main thread; each becomes one direct call on the engine thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/away.h"
#include "host/common/deployed_service_address.h"
#include "host/common/host_platform.h"
#include "host/common/main_thread.h"
#include "tracker/local_store.h"
#include "ui/app_config.h"

namespace zelk::ui {
class Interface;
}

namespace zelk::host {

class DesktopProgram {
 public:
  // The platform's side, made on the main thread once the configuration holds; it must
  // outlive nothing of the engine's, since the engine has ended before it goes.
  class Shell {
   public:
    virtual ~Shell() = default;
    virtual HostPlatform& platform() = 0;
    // Queues `task` to the main thread; from any thread, never waiting.
    virtual void postToMain(std::function<void()> task) = 0;
    // One page-link text for the web view; on the main thread, in order.
    virtual void sendToPage(const std::string& message) = 0;
    // Loads the page and serves the main loop until endLoop(); the engine runs meanwhile.
    virtual void runLoop() = 0;
    // Ends the loop; on the main thread.
    virtual void endLoop() = 0;
    // After the engine has ended: runs out what it had posted to the main thread, then takes
    // the window from the screen and the icon from the tray.
    virtual void close() = 0;
  };

  using MakeShell = std::function<std::unique_ptr<Shell>(DesktopProgram& program)>;
  // Shows a start failure where a person sees it (a message box); standard error always
  // gets it too.
  using ShowFailure = std::function<void(const std::string& description)>;

  struct Options {
    MakeShell makeShell;
    ShowFailure showFailure = nullptr;
    // The service address whoever deployed Zelk set for the organisation, if any; it replaces
    // the build's, and ZELK_SERVICE_URL replaces both.
    std::function<std::optional<DeployedServiceAddress>()> deployedServiceAddress = nullptr;
    std::chrono::milliseconds hostCallLimit = MainThread::defaultTimeLimit;
  };

  // The whole run, on the main thread; the exit status.
  static int run(Options options);

  // Writes the failure where it is seen: "error while running Zelk: <description>".
  static void reportFailure(const std::string& description, const ShowFailure& show);

  // What the program runs with; valid while the shell is made and after.
  const ui::AppConfig& config() const { return config_; }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }

  // Main thread, for the shell.
  void pageMessage(std::string json);
  // The tray icon clicked ("open"), a tray menu entry chosen (its id).
  void trayAction(std::string id);
  // A later copy of the program handed over: the window comes up.
  void secondStart() { trayAction("open"); }
  // The user took an action of one of the program's notifications (its key).
  void noticeAction(std::string key);
  // The window hidden or shown by the window system, whoever asked for it.
  void windowVisibility(bool shown);
  // The system sees the network available again.
  void networkBack();
  // The user left this PC (a lock, a sleep, a shutdown, no input) or came back. `saved` runs
  // on the main thread once the engine has kept the instant, so a sleep or a shutdown may be
  // held until then.
  void userAway(const core::AwaySignal& signal, std::function<void()> saved = nullptr);
  void userBack(const core::AwaySignal& signal);
  void userActive(core::EpochMs atMs);
  void timeJumped();
  // Ends the run with status 1 after a failure on the host's side.
  void fail(std::string description);
  // Ends the run with status 0 (the session ends, a termination signal).
  void quit();

  ~DesktopProgram();

 private:
  struct Engine;
  DesktopProgram(Options options, std::shared_ptr<tracker::LocalStore> store, ui::AppConfig config,
                 std::filesystem::path dataFolder);
  int serve();
  // Posts `call` to the engine thread, where it reaches the interface once that is there.
  void toInterface(std::function<void(ui::Interface&)> call);

  Options options_;
  std::shared_ptr<tracker::LocalStore> store_;
  ui::AppConfig config_;
  std::filesystem::path dataFolder_;
  std::unique_ptr<Shell> shell_;
  std::unique_ptr<Engine> engine_;
  bool failed_ = false;
  bool ending_ = false;
};

// The configuration as this build and environment give it; throws std::invalid_argument
// naming the setting that cannot be used (a plain-HTTP service away from this machine, a
// dashboard that is no web address).
ui::AppConfig checkedAppConfig(ui::AppConfig config);

}  // namespace zelk::host
