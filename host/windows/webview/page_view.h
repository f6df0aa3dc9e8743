#pragma once

// The web view in the main window, showing the built-in page: every request to the fixed
// origin is answered from the table of built-in files with the content security policy,
// the page's line to the host is a pair of web messages set up by a script that runs before
// any of the page's own, and the view never leaves the page: other navigations are refused,
// new windows and link clicks meant for outside go to the default handler (by the scheme
// rule), and a crashed page process is reloaded.

#include <functional>
#include <optional>
#include <string>

#include "host/windows/webview/com_handler.h"
#include "host/windows/webview/webview_interfaces.h"

namespace zelk::host::windows::webview {

inline constexpr std::wstring_view builtinOrigin = L"https://zelk.invalid";

// The policy and headers every built-in answer carries; exposed for the tests.
std::wstring builtinResponseHeaders(std::string_view path);
// Whether `uri` is on the built-in origin.
bool isBuiltinUri(std::wstring_view uri);

class PageView {
 public:
  struct Callbacks {
    std::function<void(std::string text)> message;        // a text from the page
    std::function<void(std::string url)> openOutside;     // passed the scheme rule already
    std::function<void(std::string description)> failed;  // the view could not be made
  };

  PageView(HWND parent, Callbacks callbacks);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // Starts the runtime; the page loads later, on the message loop. The description of the
  // failure when no runtime can be started at all.
  std::optional<std::string> start(const std::wstring& userDataFolder);

  // Delivers one text to the page's receiver; dropped before the view exists.
  void send(const std::string& text);
  // Follows the parent's client area.
  void fitToParent();
  void focus();

 private:
  HRESULT controllerReady(HRESULT result, Controller* controller);
  void configure();
  void serve(WebResourceRequestedArgs* args);
  void load();
  void fail(std::string description);

  HWND parent_;
  Callbacks callbacks_;
  ComRef<Environment> environment_;
  ComRef<Controller> controller_;
  ComRef<WebView> view_;
  std::wstring userDataFolder_;
};

}  // namespace zelk::host::windows::webview
