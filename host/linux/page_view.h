#pragma once

// The one web view: the built-in page under its private scheme, the host's line to it, and
// the rules that keep it on that page. Messages from the page arrive through a script
// message handler; messages to it go through `window.__zelkReceive`, which the page
// installs, after the line's marker `window.__zelkHostLink` that the host puts in place
// before any page script runs.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace zelk::host {

struct PageViewOptions {
  // Lets WebKit's WebDriver take the view (tests only): the view is then created for
  // automation and handed to the driver's session.
  bool automation = false;
};

class PageView {
 public:
  struct Callbacks {
    std::function<void(std::string text)> message;     // one text from the page
    std::function<void()> loading;                     // a new document begins; the line restarts
    std::function<void(std::string url)> openOutside;  // an allowed link, for the default handler
    // The first whole tree sent since the document began is in the page, ready to paint.
    std::function<void()> drawn = nullptr;
  };

  PageView(PageViewOptions options, Callbacks callbacks);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  WebKitWebView* view() const { return view_; }

  void load();
  void reload();
  // One message to the page.
  void send(const std::string& text);

  // What shows before the page draws and wherever it draws nothing: the scene's yellow, the
  // theme of the sign-in and of a day not started, so no window ever flashes white.
  static constexpr GdkRGBA background{1.0, 0xc7 / 255.0, 0x2c / 255.0, 1.0};

 private:
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                 gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                         gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer);
  static void onTreeChecked(GObject* view, GAsyncResult* result, gpointer self);
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  static WebKitWebView* onCreateAutomationView(WebKitAutomationSession*, gpointer self);

  Callbacks callbacks_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Cancelled with the view, so no answer from the page reaches it after it is gone.
  GCancellable* pending_ = nullptr;
  bool awaitingTree_ = true;
};

}  // namespace zelk::host
