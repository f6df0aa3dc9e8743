// zelk.exe: the Windows desktop program. The window with its web view, the tray icon and
// every host call live on the main thread's message loop; the engine runs on its own thread.

// Sockets before the rest of Windows: the engine's Asio needs the new ones.
#include <winsock2.h>

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "client/base_url.h"
#include "host/common/app_identity.h"
#include "host/common/desktop_engine.h"
#include "host/windows/launch_at_login.h"
#include "host/windows/main_thread_queue.h"
#include "host/windows/main_window.h"
#include "host/windows/network_watch.h"
#include "host/windows/registry.h"
#include "host/windows/single_instance.h"
#include "host/windows/system_error.h"
#include "host/windows/tray_icon.h"
#include "host/windows/webview/page_view.h"
#include "host/windows/webview/webview_selftest.h"
#include "host/windows/wide_text.h"
#include "host/windows/windows_platform.h"
#include "tracker/sqlite_local_store.h"
#include "ui/app_config.h"

namespace zelk::host::windows {
namespace {

void reportFailure(const std::string& description) {
  std::fprintf(stderr, "error while running Zelk: %s\n", description.c_str());
  std::fflush(stderr);
}

// Without the runtime the program can show nothing: say what to install instead of
// ending silently.
void explainMissingRuntime(const std::string& description) {
  reportFailure(description);
  const std::wstring text =
      L"Zelk needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
      L"computer.\n\nInstall the \"Evergreen\" WebView2 Runtime from Microsoft, then start Zelk "
      L"again.\n\n(" +
      toWideLenient(description) + L")";
  MessageBoxW(nullptr, text.c_str(), L"Zelk", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

int run() {
  const std::vector<std::string> arguments = processArguments();
  // Comes before the single-instance claim, so the self-test runs even while another copy is open.
  for (const std::string& argument : arguments)
    if (argument == "--webview-selftest") return webview::runSelftest();

  // Facilities first: a later copy ends here, before anything of it is seen.
  DesktopEngine* engine = nullptr;
  SingleInstance instance;
  // The handler captures the pointer by reference because the engine is made much later; a
  // hand-over arriving before then does nothing.
  if (instance.claim(currentHandOver(), [&engine](HandOver) {
        if (engine) engine->trayAction("open");
      }) == SingleInstance::Role::handedOver)
    return 0;

  // The web view wants a single-threaded apartment on the thread of its window.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    throw std::runtime_error("starting COM on the main thread");

  const std::filesystem::path storePath = tracker::defaultLocalStorePath();
  if (storePath.empty()) throw std::runtime_error("no folder for local data; set ZELK_DATA_DIR");
  auto store = std::make_shared<tracker::SqliteLocalStore>(storePath);
  const ui::AppConfig config = ui::appConfigFromEnvironment();
  // Called for its check alone; the return value is not kept.
  client::checkedBaseUrl(config.serviceBaseUrl);

  // Made before the engine and the network watch, which both hold its poster. Locals are destroyed
  // in reverse order, so the queue outlasts them.
  MainThreadQueue queue;
  int failureStatus = 0;
  // Ends the program through the message loop instead of on the spot, so that the shutdown after
  // the loop still runs. PostQuitMessage reaches only the loop of the calling thread, so this
  // belongs on the main thread. The separate failureStatus keeps the failure even if another quit
  // message supplies the exit code.
  auto failLater = [&failureStatus](std::string description) {
    reportFailure(description);
    failureStatus = 1;
    PostQuitMessage(1);
  };

  MainWindow window;
  std::unique_ptr<webview::PageView> page;
  // Size changes can be reported while page is still null, so the callback looks at the pointer on
  // each call.
  window.create(mainWindow.width, mainWindow.height, [&page] {
    if (page) page->fitToParent();
  });

  TrayIcon tray([&engine](std::string id) {
    if (engine) engine->trayAction(std::move(id));
  });
  WindowsPlatform platform(window, tray, LaunchAtLogin(systemRegistry(), runningExecutablePath()),
                           [&page] {
                             if (page) page->focus();
                           });

  // The web view needs the window's handle, so the window comes first. Its message callback goes
  // through the engine pointer, which is set only further down.
  page = std::make_unique<webview::PageView>(
      window.handle(), webview::PageView::Callbacks{
                           .message =
                               [&engine](std::string text) {
                                 if (engine) engine->pageMessage(std::move(text));
                               },
                           .openOutside = [](std::string url) { openInDefaultHandler(url); },
                           .failed = failLater,
                       });

  DesktopEngine desktop({
      .platform = platform,
      .postToMain = queue.poster(),
      .sendToPage =
          [&page](std::string message) {
            if (page) page->send(message);
          },
      .store = store,
      .config = config,
  });
  // From here on the tray, page and hand-over callbacks reach the engine; until now they found a
  // null pointer and did nothing.
  engine = &desktop;

  // The browser's data sits beside the store: a store at D:\data\local.db gives D:\data\WebView2.
  const std::filesystem::path webData = storePath.parent_path() / "WebView2";
  if (auto missing = page->start(webData.wstring())) {
    explainMissingRuntime(*missing);
    return 1;
  }
  tray.create(loadApplicationIcon());
  desktop.start([&failLater](std::string description) { failLater(std::move(description)); });
  // The notice arrives on a system thread, so it only posts. The engine pointer is tested inside
  // the posted task, on the main thread, which is also where it is cleared.
  NetworkWatch network([post = queue.poster(), &engine] {
    post([&engine] {
      if (engine) engine->networkBack();
    });
  });

  MSG message{};
  int status = 0;
  for (;;) {
    // Despite its BOOL type this has three answers: 0 for WM_QUIT, whose wParam is the code given
    // to PostQuitMessage, -1 for an error, and another value for an ordinary message. A plain
    // truth test would dispatch after an error.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      status = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) {
      reportFailure(describeLastError("reading the message queue"));
      status = 1;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // The order matters. What the user sees goes first, then the engine stops while the page and
  // window it uses still exist. The pointer is cleared before the page goes, and the web view is
  // released before COM is shut down on its thread.
  window.hide();
  tray.remove();
  desktop.stop();
  engine = nullptr;
  page.reset();
  CoUninitialize();
  return failureStatus ? failureStatus : status;
}

}  // namespace
}  // namespace zelk::host::windows

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Start-up failures inside run() are thrown; here they become a line on stderr and exit code 1.
  // The locals of run() are already destroyed when the report is written.
  try {
    return zelk::host::windows::run();
  } catch (const std::exception& e) {
    zelk::host::windows::reportFailure(e.what());
    return 1;
  }
}
