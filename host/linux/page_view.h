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
  // The web context to run on, kept by the caller. Without one the view makes a context of
  // its own, whose web and network processes end with the view.
  WebKitWebContext* context = nullptr;
  // The view is created for WebKit's WebDriver (tests only), on a context that allows it.
  bool automation = false;
};

// A new web context for the page (a new reference): nothing kept on disk, the built-in
// scheme, the sandbox; `automation` lets WebKit's WebDriver take views on it, which only one
// context of the process may do.
WebKitWebContext* newPageContext(bool automation);

class PageView {
 public:
  struct Callbacks {
    std::function<void(std::string text)> message;     // one text from the page
    std::function<void()> loading;                     // a new document begins; the line restarts
    std::function<void(std::string url)> openOutside;  // an allowed link, for the default handler
    // The first whole tree sent since the document began (or since expectTree()) has been
    // painted, in a view on the screen or mapped unseen.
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
  // The next whole tree sent is watched until it has been painted (drawn): what the page
  // shows now is out of date (the window was hidden).
  void expectTree() { awaitingTree_ = true; }
  // The colour behind the page, where it has drawn nothing yet; the last drawn scene's.
  const GdkRGBA& backgroundColour() const { return background_; }
  void setBackgroundColour(const GdkRGBA& colour);

  // What shows before the page draws and wherever it draws nothing, until a scene has been
  // drawn: the scene's yellow, the theme of the sign-in and of a day not started, so no
  // window ever flashes white.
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
  static void onTreePainted(GObject* view, GAsyncResult* result, gpointer self);

  Callbacks callbacks_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Cancelled with the view, so no answer from the page reaches it after it is gone.
  GCancellable* pending_ = nullptr;
  bool awaitingTree_ = true;
  GdkRGBA background_ = background;
};

}  // namespace zelk::host
