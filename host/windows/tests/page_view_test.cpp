// The web view layer against the stand-in runtime (tests/standin), registered the way the
// real one is: the loader finds it through the EBWebView value, and the test plays the page
// through the stand-in's exports. Prints the runtime slots the host called.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/common/builtin_files.h"
#include "host/windows/launch_at_login.h"
#include "host/windows/main_window.h"
#include "host/windows/tests/pump_messages.h"
#include "host/windows/webview/page_view.h"
#include "host/windows/webview/runtime_failure.h"
#include "host/windows/webview/webview_runtime.h"
#include "host/windows/wide_text.h"

namespace zelk::host {

// A table of its own: the entry page (an empty Brotli stream) and nothing else.
std::span<const BuiltinFile> builtinFiles() {
  static const unsigned char empty[] = {0x06};
  static const BuiltinFile files[] = {{"/index.html", empty, 0}};
  return files;
}

}  // namespace zelk::host

namespace zelk::host::windows::webview {
namespace {

struct StandIn {
  HMODULE module = nullptr;
  template <class F>
  F get(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  std::wstring text(const char* exported) {
    auto read = get<int (*)(wchar_t*, int)>(exported);
    std::wstring text(static_cast<std::size_t>(read(nullptr, 0)), L'\0');
    read(text.data(), static_cast<int>(text.size()));
    text.resize(wcslen(text.c_str()));
    return text;
  }
  std::wstring log() { return text("StandInLog"); }
  // Over-releases, calls after the last release and objects still held; empty when clean.
  std::wstring faults() { return text("StandInFaults"); }
  // How often the log has `call` from `from` on.
  std::size_t count(const std::wstring& call, std::size_t from = 0) {
    const std::wstring all = log();
    std::size_t found = 0;
    for (std::size_t at = all.find(call, from); at != std::wstring::npos;
         at = all.find(call, at + 1))
      ++found;
    return found;
  }
};

using test_support::pumpMessages;

std::wstring buildFolder(const wchar_t* name) {
  std::wstring exe = runningExecutablePath();
  return exe.substr(0, exe.find_last_of(L'\\')) + L"\\" + name;
}
std::wstring standInFolder() {
  return buildFolder(L"standin");
}

// The runtime's EBWebView value in `root`, or none when `folder` is empty.
void registerRuntime(HKEY root, const std::wstring& folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, runtimeClientKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (folder.empty())
    RegDeleteValueW(key, runtimeFolderValue);
  else
    RegSetValueExW(key, runtimeFolderValue, 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

StandIn loadedStandIn() {
  return {GetModuleHandleW(
      (standInFolder() + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str())};
}

// A page view in a window of its own, with what it reported.
struct Page {
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 380, 540, nullptr, nullptr,
                                nullptr, nullptr);
  std::vector<std::string> failures;
  PageView view{parent,
                {.message = [](std::string) {},
                 .openOutside = [](std::string) {},
                 .failed = [this](std::string text) { failures.push_back(text); }}};
  ~Page() { DestroyWindow(parent); }
};

// A mode of the stand-in (its header), for the pages started until the next one.
void standInMode(const wchar_t* mode) {
  SetEnvironmentVariableW(L"ZELK_STANDIN_MODE", mode);
}

TEST(RuntimeLoader, TakesTheEntryWhoseEngineIsThereAndTellsMissingFromUnusable) {
  // A machine-wide entry that outlived its files gives way to the per-user one.
  registerRuntime(HKEY_LOCAL_MACHINE, L"C:\\gone\\120.0.1");
  registerRuntime(HKEY_CURRENT_USER, standInFolder());
  EXPECT_EQ(installedRuntimeFolder(), std::optional<std::wstring>(standInFolder()));

  // A library without the entry point is a runtime that cannot be used, not a missing one.
  registerRuntime(HKEY_LOCAL_MACHINE, buildFolder(L"unusable"));
  EnvironmentRequest unusable = createEnvironment(L"C:\\data", [](HRESULT, Environment*) {});
  ASSERT_TRUE(unusable.unavailable);
  EXPECT_NE(unusable.unavailable->find("on this computer cannot be used"), std::string::npos)
      << *unusable.unavailable;
  EXPECT_NE(unusable.unavailable->find("CreateWebViewEnvironmentWithOptionsInternal"),
            std::string::npos)
      << *unusable.unavailable;

  registerRuntime(HKEY_LOCAL_MACHINE, L"");
  registerRuntime(HKEY_CURRENT_USER, L"");
  EXPECT_EQ(installedRuntimeFolder(), std::nullopt);
  EnvironmentRequest missing = createEnvironment(L"C:\\data", [](HRESULT, Environment*) {});
  ASSERT_TRUE(missing.unavailable);
  for (const char* said : {"is not installed", "\"Evergreen\"", runtimeDownloadAddress})
    EXPECT_NE(missing.unavailable->find(said), std::string::npos) << *missing.unavailable;
}

TEST(PageView, ServesTheBuiltinPageAndCarriesTheLinkBothWays) {
  // Registered per user, as a per-user runtime install is.
  const std::wstring folder = standInFolder();
  registerRuntime(HKEY_CURRENT_USER, folder);
  ASSERT_EQ(installedRuntimeFolder(), std::optional<std::wstring>(folder));

  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 380, 540, nullptr, nullptr,
                                nullptr, nullptr);
  std::vector<std::string> messages;
  {
    std::vector<std::string> opened;
    std::vector<std::string> failures;
    PageView page(parent, {.message = [&](std::string text) { messages.push_back(text); },
                           .openOutside = [&](std::string url) { opened.push_back(url); },
                           .failed = [&](std::string text) { failures.push_back(text); }});
    ASSERT_EQ(page.start(L"C:\\users\\zelk-data\\WebView2"), std::nullopt);
    pumpMessages(500);
    ASSERT_TRUE(failures.empty()) << failures[0];

    StandIn standIn{
        GetModuleHandleW((folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str())};
    ASSERT_NE(standIn.module, nullptr);
    std::wstring log = standIn.log();
    EXPECT_NE(
        log.find(L"CreateWebViewEnvironmentWithOptionsInternal 1 0 C:\\users\\zelk-data\\WebView2"),
        std::wstring::npos);
    // The page loads only once the bootstrap script is in place.
    EXPECT_NE(log.find(L"WebView.Navigate https://zelk.invalid/index.html scripts=1"),
              std::wstring::npos)
        << fromWideLenient(log);
    for (const wchar_t* setting :
         {L"put_AreDefaultContextMenusEnabled=0", L"put_AreDevToolsEnabled=0",
          L"put_IsZoomControlEnabled=0", L"put_IsStatusBarEnabled=0",
          L"put_AreBrowserAcceleratorKeysEnabled=0", L"put_IsWebMessageEnabled=1"})
      EXPECT_NE(log.find(setting), std::wstring::npos) << fromWideLenient(setting);
    EXPECT_NE(log.find(L"Controller.put_Bounds 380x540"), std::wstring::npos);
    wchar_t script[4096];
    standIn.get<void (*)(int, wchar_t*, int)>("StandInScript")(0, script, 4096);
    EXPECT_NE(std::wstring(script).find(L"__zelkHostLink"), std::wstring::npos);
    EXPECT_NE(std::wstring(script).find(L"__zelkReceive"), std::wstring::npos);

    // Every answer of the origin carries the policy, found or not.
    auto request =
        standIn.get<int (*)(LPCWSTR, LPCWSTR, wchar_t*, int, char*, int*)>("StandInRequest");
    wchar_t headers[4096];
    char body[256];
    int size = sizeof(body);
    EXPECT_EQ(request(L"https://zelk.invalid/index.html?x=1", L"GET", headers, 4096, body, &size),
              200);
    EXPECT_NE(std::wstring(headers).find(L"Content-Type: text/html"), std::wstring::npos);
    EXPECT_NE(std::wstring(headers).find(L"Content-Security-Policy: default-src 'self'"),
              std::wstring::npos)
        << fromWideLenient(headers);
    size = sizeof(body);
    EXPECT_EQ(request(L"https://zelk.invalid/missing.js", L"GET", headers, 4096, body, &size), 404);
    EXPECT_NE(std::wstring(headers).find(L"Content-Security-Policy:"), std::wstring::npos);
    size = sizeof(body);
    EXPECT_EQ(request(L"https://zelk.invalid/index.html", L"POST", headers, 4096, body, &size),
              405);

    // The line: only the built-in page is heard; the host's texts go out as web messages.
    auto fromPage = standIn.get<void (*)(LPCWSTR, LPCWSTR)>("StandInPageMessage");
    fromPage(L"https://zelk.invalid/index.html", L"{\"type\":\"hello\"}");
    fromPage(L"https://elsewhere.example/", L"{\"type\":\"intruder\"}");
    EXPECT_EQ(messages, std::vector<std::string>{"{\"type\":\"hello\"}"});
    page.send("{\"render\":\"\xC3\xA9\"}");
    EXPECT_NE(standIn.log().find(L"WebView.PostWebMessageAsString {\"render\":\"\u00e9\"}"),
              std::wstring::npos);

    // Never a second window; links meant for one open outside by the scheme rule.
    auto newWindow = standIn.get<BOOL (*)(LPCWSTR)>("StandInNewWindow");
    EXPECT_TRUE(newWindow(L"https://example.com/help"));
    EXPECT_TRUE(newWindow(L"mailto:help@example.com"));
    EXPECT_TRUE(newWindow(L"file:///C:/Windows/notepad.exe"));
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://example.com/help", "mailto:help@example.com"}));

    auto navigate = standIn.get<BOOL (*)(LPCWSTR)>("StandInNavigate");
    EXPECT_FALSE(navigate(L"https://example.com/"));
    EXPECT_FALSE(navigate(L"https://zelk.invalid.example.com/"));
    EXPECT_TRUE(navigate(L"https://zelk.invalid/index.html"));

    // A crashed page process: the page is loaded again.
    const auto loadsBefore = standIn.log().size();
    standIn.get<void (*)(int)>("StandInProcessFailed")(1);
    pumpMessages(200);
    EXPECT_NE(standIn.log().find(L"WebView.Navigate https://zelk.invalid/index.html", loadsBefore),
              std::wstring::npos);

    page.focus();
    // The runtime slots this run went through.
    std::set<std::wstring> slots;
    log = standIn.log();
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find(L'\n', at);
      const std::wstring line = log.substr(at, end - at);
      // "Page." lines are the stand-in's own notes, not calls.
      if (!line.starts_with(L"Page.")) slots.insert(line.substr(0, line.find_first_of(L" =")));
      at = end == std::wstring::npos ? log.size() : end + 1;
    }
    std::string listed;
    for (const std::wstring& slot : slots) listed.append(" ").append(fromWideLenient(slot));
    std::printf("slots exercised:%s\n", listed.c_str());
  }
  // Everything the view was given back, and nothing given back twice.
  EXPECT_EQ(fromWideLenient(loadedStandIn().faults()), "");
  DestroyWindow(parent);
}

TEST(PageView, CreationThatFailsIsTriedAgainFromANewEnvironmentAFewTimes) {
  registerRuntime(HKEY_CURRENT_USER, standInFolder());
  StandIn standIn = loadedStandIn();
  struct Case {
    const wchar_t* mode;
    int attempts;
    bool fails;
    const char* said;
  };
  for (const Case& c : {
           Case{L"refuse:2", 3, false, ""},
           Case{L"refuse", creationAttempts, true, "installed, but it would not start: "},
           Case{L"controller-refuse", creationAttempts, true, "would not open Zelk's window: "},
           Case{L"controller-refuse:5", creationAttempts, true, "(0x80070005)"},
           // The runtime is in use with other options: a new environment would meet the same.
           Case{L"controller-invalid-state", 1, true, "(0x8007139F)"},
           Case{L"refuse:1", 2, false, ""},
       }) {
    SCOPED_TRACE(fromWideLenient(c.mode));
    standInMode(c.mode);
    const std::size_t before = standIn.log().size();
    {
      Page page;
      ASSERT_EQ(page.view.start(L"C:\\zelk-data\\WebView2"), std::nullopt);
      pumpMessages(1500);
      EXPECT_EQ(page.view.attempts(), c.attempts);
      EXPECT_EQ(standIn.count(L"CreateWebViewEnvironmentWithOptionsInternal", before),
                static_cast<std::size_t>(c.attempts));
      if (c.fails) {
        ASSERT_EQ(page.failures.size(), 1u);
        EXPECT_NE(page.failures[0].find(c.said), std::string::npos) << page.failures[0];
        const std::string asked = " It was asked " + std::to_string(c.attempts) + " times.";
        EXPECT_EQ(page.failures[0].find(asked) != std::string::npos, c.attempts > 1)
            << page.failures[0];
      } else {
        EXPECT_TRUE(page.failures.empty()) << page.failures[0];
        EXPECT_EQ(standIn.count(L"WebView.Navigate https://zelk.invalid/index.html", before), 1u);
      }
    }
    standInMode(nullptr);
    EXPECT_EQ(fromWideLenient(standIn.faults()), "");
  }
}

TEST(PageView, OnlyTheProcessFailuresThatEndThePageReloadIt) {
  registerRuntime(HKEY_CURRENT_USER, standInFolder());
  StandIn standIn = loadedStandIn();
  {
    Page page;
    ASSERT_EQ(page.view.start(L"C:\\zelk-data\\WebView2"), std::nullopt);
    pumpMessages(300);
    auto failed = standIn.get<void (*)(int)>("StandInProcessFailed");
    const std::wstring navigate = L"WebView.Navigate https://zelk.invalid/index.html";
    // 3 to 6: a frame's renderer, a utility, the sandbox helper and the GPU process.
    for (int kind : {3, 4, 5, 6}) {
      const std::size_t before = standIn.log().size();
      failed(kind);
      pumpMessages(100);
      EXPECT_EQ(standIn.count(navigate, before), 0u) << "kind " << kind;
    }
    // The page's renderer gone or hung.
    for (int kind : {1, 2}) {
      const std::size_t before = standIn.log().size();
      failed(kind);
      pumpMessages(100);
      EXPECT_EQ(standIn.count(navigate, before), 1u) << "kind " << kind;
    }
    // The browser process: a new environment, made after the event is over.
    const std::size_t before = standIn.log().size();
    failed(0);
    EXPECT_EQ(standIn.count(L"CreateWebViewEnvironmentWithOptionsInternal", before), 0u);
    pumpMessages(300);
    EXPECT_EQ(standIn.count(L"Controller.Close", before), 1u);
    EXPECT_EQ(standIn.count(L"CreateWebViewEnvironmentWithOptionsInternal", before), 1u);
    EXPECT_EQ(standIn.count(navigate, before), 1u);
    EXPECT_TRUE(page.failures.empty());
  }
  EXPECT_EQ(fromWideLenient(standIn.faults()), "");
}

TEST(PageView, EveryMoveOfTheWindowIsToldToTheView) {
  registerRuntime(HKEY_CURRENT_USER, standInFolder());
  StandIn standIn = loadedStandIn();
  {
    MainWindow window;
    std::unique_ptr<PageView> page;
    window.create(380, 540, [&page] {
      if (page) page->fitToParent();
    });
    page = std::make_unique<PageView>(window.handle(), PageView::Callbacks{});
    ASSERT_EQ(page->start(L"C:\\zelk-data\\WebView2"), std::nullopt);
    pumpMessages(300);
    const std::wstring told = L"Controller.NotifyParentWindowPositionChanged";
    for (int x : {100, 300}) {
      const std::size_t before = standIn.log().size();
      SetWindowPos(window.handle(), nullptr, x, 200, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      pumpMessages(50);
      EXPECT_GE(standIn.count(told, before), 1u) << "moved to " << x;
    }
    const std::size_t before = standIn.log().size();
    window.positionNearTray();
    pumpMessages(100);
    EXPECT_GE(standIn.count(told, before), 1u) << "placed near the tray";
    page.reset();
  }
  EXPECT_EQ(fromWideLenient(standIn.faults()), "");
}

// The stand-in's log lines about visibility, suspending and the memory level, in order, since
// the last view was started.
std::vector<std::wstring> sleepCalls(const std::wstring& log) {
  std::vector<std::wstring> calls;
  const std::size_t started = log.rfind(L"CreateWebViewEnvironmentWithOptionsInternal");
  for (std::size_t at = started == std::wstring::npos ? 0 : started; at < log.size();) {
    const std::size_t end = std::min(log.find(L'\n', at), log.size());
    const std::wstring line = log.substr(at, end - at);
    if (line.starts_with(L"Controller.put_IsVisible") || line.starts_with(L"WebView3.") ||
        line.starts_with(L"WebView19."))
      calls.push_back(line);
    at = end + 1;
  }
  return calls;
}

TEST(PageView, AHiddenViewStopsDrawingSleepsAfterTheGraceTimeAndWakesInReverseBeforeItShows) {
  registerRuntime(HKEY_CURRENT_USER, standInFolder());
  {
    Page page;
    // A start that keeps the window hidden: the view, once made, is hidden and later sleeps.
    page.view.hidden(std::chrono::milliseconds(150));
    ASSERT_EQ(page.view.start(L"C:\\zelk-data\\WebView2"), std::nullopt);
    pumpMessages(600);
    ASSERT_TRUE(page.failures.empty()) << page.failures[0];
    StandIn standIn = loadedStandIn();
    ASSERT_NE(standIn.module, nullptr);
    using Calls = std::vector<std::wstring>;
    // The runtime refuses to suspend a visible view: it is hidden first.
    Calls expected{L"Controller.put_IsVisible=0", L"WebView3.TrySuspend",
                   L"WebView19.put_MemoryUsageTargetLevel=1"};
    EXPECT_EQ(sleepCalls(standIn.log()), expected);

    page.view.shown();
    for (const wchar_t* call : {L"WebView19.put_MemoryUsageTargetLevel=0", L"WebView3.Resume",
                                L"Controller.put_IsVisible=1"})
      expected.push_back(call);
    EXPECT_EQ(sleepCalls(standIn.log()), expected);

    // Shown again within the grace time: it stopped drawing, and never slept.
    page.view.hidden(std::chrono::milliseconds(400));
    pumpMessages(100);
    page.view.shown();
    pumpMessages(500);
    expected.push_back(L"Controller.put_IsVisible=0");
    expected.push_back(L"Controller.put_IsVisible=1");
    EXPECT_EQ(sleepCalls(standIn.log()), expected);
  }
  EXPECT_EQ(fromWideLenient(loadedStandIn().faults()), "");
}

}  // namespace
}  // namespace zelk::host::windows::webview
