// The web view layer against the stand-in runtime (tests/standin), registered the way the
// real one is: the loader finds it through the EBWebView value, and the test plays the page
// through the stand-in's exports. Prints the runtime slots the host called.

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/common/builtin_files.h"
#include "host/windows/launch_at_login.h"
#include "host/windows/tests/pump_messages.h"
#include "host/windows/webview/page_view.h"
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
  std::wstring log() {
    auto read = get<int (*)(wchar_t*, int)>("StandInLog");
    std::wstring text(static_cast<std::size_t>(read(nullptr, 0)), L'\0');
    read(text.data(), static_cast<int>(text.size()));
    text.resize(wcslen(text.c_str()));
    return text;
  }
};

using test_support::pumpMessages;

std::wstring standInFolder() {
  std::wstring exe = runningExecutablePath();
  return exe.substr(0, exe.find_last_of(L'\\')) + L"\\standin";
}

TEST(PageView, ServesTheBuiltinPageAndCarriesTheLinkBothWays) {
  // Registered per user, as a per-user runtime install is.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, runtimeClientKey, 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring folder = standInFolder();
  RegSetValueExW(key, runtimeFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  ASSERT_EQ(installedRuntimeFolder(), std::optional<std::wstring>(folder));

  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 380, 540, nullptr, nullptr,
                                nullptr, nullptr);
  std::vector<std::string> messages;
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
  EXPECT_EQ(request(L"https://zelk.invalid/index.html", L"POST", headers, 4096, body, &size), 405);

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
  for (const std::wstring& slot : slots) listed += " " + fromWideLenient(slot);
  std::printf("slots exercised:%s\n", listed.c_str());
  DestroyWindow(parent);
}

}  // namespace
}  // namespace zelk::host::windows::webview
