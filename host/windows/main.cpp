// zelk.exe: the Windows desktop program. The window with its web view, the tray icon and
// every host call live on the main thread's message loop; the engine runs on its own thread.

// Sockets before the rest of Windows: the engine's Asio needs the new ones.
#include <winsock2.h>

#include <windows.h>

#include <objbase.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/common/app_identity.h"
#include "host/common/desktop_program.h"
#include "host/common/hidden_grace.h"
#include "host/windows/away_watch.h"
#include "host/windows/launch_at_login.h"
#include "host/windows/main_thread_queue.h"
#include "host/windows/main_window.h"
#include "host/windows/network_watch.h"
#include "host/windows/registry.h"
#include "host/windows/service_address.h"
#include "host/windows/single_instance.h"
#include "host/windows/start_failure.h"
#include "host/windows/system_error.h"
#include "host/windows/tray_icon.h"
#include "host/windows/webview/page_view.h"
#include "host/windows/webview/webview_selftest.h"
#include "host/windows/wide_text.h"
#include "host/windows/windows_platform.h"
#include "ui/app_config.h"

namespace zelk::host::windows {
namespace {

// The Win32 side of the desktop program, all on the main thread's message loop.
class WindowsShell final : public DesktopProgram::Shell {
 public:
  WindowsShell(DesktopProgram& program, DesktopProgram** handOverTarget)
      : program_(program),
        tray_([this](std::string id) { program_.trayAction(std::move(id)); }),
        platform_(
            window_, tray_, LaunchAtLogin(systemRegistry(), runningExecutablePath()),
            [this] {
              if (page_) page_->focus();
            },
            [this] { program_.quit(); }) {
    window_.create(mainWindow.width, mainWindow.height, [this] {
      if (page_) page_->fitToParent();
    });
    // Out of sight the view stops drawing and, after the grace time, sleeps; it is woken
    // before the window shows (the window hears of a showing just before it happens).
    window_.onVisibilityChanged([this](bool shown) {
      if (page_) shown ? page_->shown() : page_->hidden(hiddenGrace_);
      program_.windowVisibility(shown);
    });
    page_ = std::make_unique<webview::PageView>(
        window_.handle(),
        webview::PageView::Callbacks{
            .message = [this](std::string text) { program_.pageMessage(std::move(text)); },
            .openOutside = [](std::string url) { openInDefaultHandler(url); },
            .failed = [this](std::string description) { program_.fail(std::move(description)); },
        });
    const std::filesystem::path webData = program.dataFolder() / "WebView2";
    // Its description says what is wrong with the runtime and what to install.
    if (auto missing = page_->start(webData.wstring())) throw std::runtime_error(*missing);
    if (!IsWindowVisible(window_.handle())) page_->hidden(hiddenGrace_);
    tray_.create(loadApplicationIcon());
    network_ = std::make_unique<NetworkWatch>(
        [post = queue_.poster(), this] { post([this] { program_.networkBack(); }); });
    away_ = std::make_unique<AwayWatch>(AwayWatchCallbacks{
        .away = [this](const core::AwaySignal& signal,
                       std::function<void()> saved) { program_.userAway(signal, saved); },
        .back = [this](const core::AwaySignal& signal) { program_.userBack(signal); },
        .active = [this](core::EpochMs atMs) { program_.userActive(atMs); },
    });
    *handOverTarget = &program;
  }

  ~WindowsShell() override {
    away_.reset();
    network_.reset();
    page_.reset();
  }

  HostPlatform& platform() override { return platform_; }
  void postToMain(std::function<void()> task) override { queue_.post(std::move(task)); }
  void sendToPage(const std::string& message) override {
    if (page_) page_->send(message);
  }

  void runLoop() override {
    MSG message{};
    for (;;) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) return;
      if (got == -1) return program_.fail(describeLastError("reading the message queue"));
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  void endLoop() override { PostQuitMessage(0); }
  void close() override {
    window_.hide();
    tray_.remove();
  }

 private:
  DesktopProgram& program_;
  std::chrono::milliseconds hiddenGrace_ = hiddenGrace();
  MainThreadQueue queue_;
  MainWindow window_;
  TrayIcon tray_;
  WindowsPlatform platform_;
  std::unique_ptr<webview::PageView> page_;
  std::unique_ptr<NetworkWatch> network_;
  std::unique_ptr<AwayWatch> away_;
};

int run() {
  const std::vector<std::string> arguments = processArguments();
  for (const std::string& argument : arguments)
    if (argument == "--webview-selftest") return webview::runSelftest();

  // Facilities first: a later copy ends here, before anything of it is seen.
  DesktopProgram* handOverTarget = nullptr;
  SingleInstance instance;
  try {
    if (instance.claim(currentHandOver(), [&handOverTarget](HandOver) {
          if (handOverTarget) handOverTarget->secondStart();
        }) == SingleInstance::Role::handedOver)
      return 0;
  } catch (const std::exception& failure) {
    DesktopProgram::reportFailure(failure.what(), showStartFailure);
    return 1;
  }

  // The web view wants a single-threaded apartment on the thread of its window.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    DesktopProgram::reportFailure("starting COM on the main thread", showStartFailure);
    return 1;
  }
  // The installer asks a running copy to end before it replaces or removes it.
  instance.onQuitRequested([&handOverTarget] {
    if (handOverTarget)
      handOverTarget->quit();
    else
      PostQuitMessage(0);
  });
  const int status = DesktopProgram::run({
      .makeShell = [&](DesktopProgram& program) -> std::unique_ptr<DesktopProgram::Shell> {
        return std::make_unique<WindowsShell>(program, &handOverTarget);
      },
      .showFailure = showStartFailure,
      .deployedServiceAddress = [] { return deployedServiceAddress(); },
  });
  handOverTarget = nullptr;
  CoUninitialize();
  return status;
}

}  // namespace
}  // namespace zelk::host::windows

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    return zelk::host::windows::run();
  } catch (const std::exception& e) {
    zelk::host::DesktopProgram::reportFailure(e.what(), nullptr);
    return 1;
  }
}
