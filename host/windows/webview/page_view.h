#pragma once

// The web view in the main window, showing the built-in page: every request to the fixed
// origin is answered from the table of built-in files with the content security policy,
// the page's line to the host is a pair of web messages set up by a script that runs before
// any of the page's own, and the view never leaves the page: other navigations are refused,
// new windows and link clicks meant for outside go to the default handler (by the scheme
// rule). The runtime's failures are met the way its documentation advises: creation that
// fails is tried again from a new environment a few times, a page whose process ended or hung
// is loaded again, and after the browser process itself has gone a new environment is made
// once the event that told of it is over.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/windows/owned_window.h"
#include "host/windows/webview/com_handler.h"
#include "host/windows/webview/webview_interfaces.h"

namespace zelk::host::windows::webview {

inline constexpr std::wstring_view builtinOrigin = L"https://zelk.invalid";
// How often making the environment and the controller is tried before the failure is told.
inline constexpr int creationAttempts = 3;

// The policy and headers every built-in answer carries; exposed for the tests.
std::wstring builtinResponseHeaders(std::string_view path);
// Whether `uri` is on the built-in origin.
bool isBuiltinUri(std::wstring_view uri);

class PageView {
 public:
  struct Callbacks {
    std::function<void(std::string text)> message;     // a text from the page
    std::function<void(std::string url)> openOutside;  // passed the scheme rule already
    // The view could not be made, even after the attempts; in words for the person.
    std::function<void(std::string description)> failed;
  };

  // Throws std::runtime_error when its window for posted tasks cannot be made.
  PageView(HWND parent, Callbacks callbacks);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // Starts the runtime; the page loads later, on the message loop. The description of the
  // failure when there is no usable runtime at all (runtime_failure.h).
  std::optional<std::string> start(const std::wstring& userDataFolder);

  // Delivers one text to the page's receiver; dropped before the view exists.
  void send(const std::string& text);
  // Follows the parent's client area and position: call after every move or size change.
  void fitToParent();
  void focus();

  // Environments asked for since the last start (retries included).
  int attempts() const { return attempts_; }

  // Out of sight the view stops drawing at once and, after `grace`, is suspended and asked to
  // use less memory, where the runtime has these; back in sight it gets the normal level, is
  // resumed and made visible again, in that order, before the window shows.
  void hidden(std::chrono::milliseconds grace);
  void shown();

 private:
  // A new controller takes the window's visibility (page_view_suspend.cpp).
  void viewMade();
  void applyVisibility();
  void suspend();
  std::optional<std::string> attempt();
  void environmentReady(HRESULT result, Environment* environment);
  void controllerReady(HRESULT result, Controller* controller);
  void creationFailed(std::string_view step, HRESULT result);
  void configure();
  void processFailed(ProcessFailedKind kind);
  void serve(WebResourceRequestedArgs* args);
  void load();
  void release();
  void fail(std::string description);
  // Runs `task` on this thread's message loop once the current call has returned.
  void post(std::function<void()> task, UINT delayMs = 0);
  friend LRESULT CALLBACK windows::forwardToOwner<PageView>(HWND, UINT, WPARAM, LPARAM);
  LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND parent_;
  Callbacks callbacks_;
  ComRef<Environment> environment_;
  ComRef<Controller> controller_;
  ComRef<WebView> view_;
  std::wstring userDataFolder_;
  int attempts_ = 0;
  // A completion of an earlier attempt, or one after this view is gone, finds its number
  // no longer current and does nothing.
  std::shared_ptr<int> current_ = std::make_shared<int>(0);
  std::map<UINT_PTR, std::function<void()>> posted_;
  UINT_PTR lastTask_ = 0;
  HWND tasks_;  // a message-only window for post(), made last
  bool hidden_ = false;
  std::chrono::milliseconds grace_{};
  int hiding_ = 0;  // which hide a posted suspension belongs to
  bool suspendAsked_ = false;
  bool lowered_ = false;
};

}  // namespace zelk::host::windows::webview
