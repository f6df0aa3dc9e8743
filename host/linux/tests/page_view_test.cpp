// The web view in a real window under Xvfb: the built-in page, its line to the host, the
// policy on every response and the rule that the view never leaves the page.
#include "host/linux/page_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/linux/builtin_scheme.h"
#include "host/linux/main_window.h"

// Last: Xlib's macros (Bool, Status) would clash with the headers above.
#include <gdk/gdkx.h>

namespace zelk::host {
namespace {
using namespace std::chrono_literals;

bool iterateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// One web view for the suite, as the program has one: a web context per test would start
// a web and a network process each time.
class PageViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    page_.emplace(PageViewOptions{},
                  PageView::Callbacks{
                      .message = [](std::string text) { messages_.push_back(std::move(text)); },
                      .loading = [] { ++loads_; },
                      .openOutside = [](std::string url) { opened_.push_back(std::move(url)); },
                      .drawn =
                          [] {
                            ++drawn_;
                            if (window_) window_->contentDrawn();
                          },
                  });
    window_.emplace(page_->widget());
    page_->load();
  }
  static void TearDownTestSuite() {
    window_.reset();
    page_.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(iterateUntil([&] { return !messages_.empty(); }, 60s))
        << "the page never said hello";
  }

  // The value of an async function body run in the page, as text.
  std::string run(const std::string& body) {
    // Shared with the callback, which may come after a wait that gave up.
    auto* result = new std::optional<std::string>;
    webkit_web_view_call_async_javascript_function(
        page_->view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* outcome, gpointer data) {
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), outcome, &error);
          auto* out = static_cast<std::optional<std::string>*>(data);
          if (out->has_value()) {  // the waiter gave up and left it to this callback
            delete out;
            if (value) g_object_unref(value);
            g_clear_error(&error);
            return;
          }
          if (!value) {
            *out = std::string("error: ") + (error ? error->message : "?");
            g_clear_error(&error);
            return;
          }
          char* text = jsc_value_to_string(value);
          *out = text;
          g_free(text);
          g_object_unref(value);
        },
        result);
    if (!iterateUntil([&] { return result->has_value(); })) {
      *result = "timed out";  // the callback frees it
      return "timed out";
    }
    std::string text = std::move(**result);
    delete result;
    return text;
  }

  static inline std::optional<PageView> page_;
  static inline std::optional<MainWindow> window_;
  static inline std::vector<std::string> messages_;
  static inline std::vector<std::string> opened_;
  static inline int loads_ = 0;
  static inline int drawn_ = 0;
};

// The colour of one pixel of the window as the X server has it.
std::tuple<int, int, int> pixelOf(GtkWindow* window, int x, int y) {
  GdkPixbuf* pixel =
      gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(window)), x, y, 1, 1);
  if (!pixel) return {-1, -1, -1};
  const guchar* p = gdk_pixbuf_read_pixels(pixel);
  std::tuple colour(int{p[0]}, int{p[1]}, int{p[2]});
  g_object_unref(pixel);
  return colour;
}

TEST_F(PageViewTest, ThePageSaysHelloOverTheHostLine) {
  // main.js picks the host's line only if the marker was there before it ran.
  EXPECT_NE(messages_.front().find(R"("type":"hello")"), std::string::npos) << messages_.front();
  EXPECT_EQ(run("return typeof window.__zelkReceive"), "function");
  EXPECT_EQ(run("return location.href"), builtinEntryUri());
}

TEST_F(PageViewTest, MessagesReachThePage) {
  run("window.__seen = []; const original = window.__zelkReceive;"
      "window.__zelkReceive = (text) => { window.__seen.push(text); original(text); }; return 1");
  page_->send(R"({"type":"nothing","text":"quote \" and \u2028 line"})");
  ASSERT_TRUE(iterateUntil([&] { return run("return window.__seen.length") == "1"; }));
  EXPECT_EQ(run("return JSON.parse(window.__seen[0]).text"), "quote \" and \u2028 line");
}

TEST_F(PageViewTest, EveryAnswerCarriesThePolicyAndUnknownPathsAre404) {
  const std::string policy = builtinContentSecurityPolicy();
  EXPECT_EQ(run("const r = await fetch('/index.html');"
                "return r.status + ' ' + r.headers.get('content-type') + ' | ' +"
                "r.headers.get('content-security-policy')"),
            "200 text/html; charset=utf-8 | " + policy);
  EXPECT_EQ(run("const r = await fetch('/no/such/file.js');"
                "return r.status + ' | ' + r.headers.get('content-security-policy')"),
            "404 | " + policy);
  EXPECT_NE(policy.find("connect-src 'self' zelk://app "), std::string::npos);
}

TEST_F(PageViewTest, ScriptsFromElsewhereAreRefused) {
  EXPECT_EQ(run("return await new Promise((done) => {"
                "const s = document.createElement('script');"
                "s.src = 'https://example.invalid/x.js';"
                "s.onload = () => done('loaded'); s.onerror = () => done('refused');"
                "document.head.appendChild(s); })"),
            "refused");
}

TEST_F(PageViewTest, TheViewNeverLeavesTheBuiltInPage) {
  const int loadsBefore = loads_;
  run("location.href = 'https://example.com/'; return 1");
  run("window.open('https://example.com/other', '_blank'); return 1");
  run("location.href = 'file:///etc/passwd'; return 1");
  // Give a navigation every chance to begin.
  iterateUntil([] { return false; }, 500ms);
  EXPECT_EQ(run("return location.href"), builtinEntryUri());
  EXPECT_EQ(loads_, loadsBefore);
  // Script-made navigations are no link clicks: nothing is opened outside either.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(PageViewTest, ACloseRequestOnlyHidesTheWindow) {
  ASSERT_TRUE(window_->show().ok());
  ASSERT_TRUE(iterateUntil([&] { return window_->visible(); }));
  GdkEvent* close = gdk_event_new(GDK_DELETE);
  close->any.window =
      GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window_->window()))));
  gtk_main_do_event(close);
  gdk_event_free(close);
  EXPECT_FALSE(window_->visible());
  // Still there with its page: showing it again needs nothing reloaded.
  ASSERT_TRUE(window_->show().ok());
  EXPECT_EQ(run("return location.href"), builtinEntryUri());
}

// A window asked to show before its page has drawn waits, mapped unseen, for the first whole
// tree to be painted, then comes up with it; the drawing is told once per document.
TEST_F(PageViewTest, TheWindowComesUpOnlyOnceTheFirstTreeIsPainted) {
  ASSERT_TRUE(window_->hide().ok());
  window_->waitForContent(30s);
  ASSERT_TRUE(window_->show().ok());
  iterateUntil([] { return false; }, 300ms);
  EXPECT_FALSE(window_->onScreen()) << "shown before anything was drawn";
  EXPECT_TRUE(window_->visible()) << "the page must draw for a window about to show";

  page_->send(R"({"type":"render","tree":{"tag":"main","children":["Drawn"]},)"
              R"("size":{"width":380,"height":400}})");
  ASSERT_TRUE(iterateUntil([&] { return window_->onScreen(); }, 10s));
  EXPECT_EQ(drawn_, 1);
  EXPECT_EQ(run("return document.getElementById('app').textContent"), "Drawn");
  page_->send(R"({"type":"render","tree":{"tag":"main","children":["Again"]}})");
  run("return 1");
  EXPECT_EQ(drawn_, 1);
}

// Without a tree in time the window comes up all the same, at the end of the budget.
TEST_F(PageViewTest, AWindowWaitingForItsPageComesUpAtTheEndOfTheBudget) {
  ASSERT_TRUE(window_->hide().ok());
  window_->waitForContent(400ms);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(window_->show().ok());
  ASSERT_TRUE(iterateUntil([&] { return window_->onScreen(); }, 10s));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 400ms);
}

// Where the page draws nothing (before its first tree, or an empty one) the window shows the
// scene's yellow, never white.
TEST_F(PageViewTest, WhatThePageLeavesUndrawnIsTheScenesYellow) {
  ASSERT_TRUE(window_->setSize(380, 400).ok());
  ASSERT_TRUE(window_->show().ok());
  ASSERT_TRUE(iterateUntil([&] { return window_->visible(); }));
  run("document.getElementById('app').replaceChildren(); return 1");
  const std::tuple yellow(0xff, 0xc7, 0x2c);
  iterateUntil([&] { return pixelOf(window_->window(), 190, 200) == yellow; }, 5s);
  EXPECT_EQ(pixelOf(window_->window(), 190, 200), yellow);
}

// Run once as is and once with GDK_SCALE=2: the corner is found in physical pixels either way.
// The views come in turn, each smaller than the last: the window takes each size exactly (a
// window kept at an earlier, larger size would reach past the corner) and the page lays out
// in it.
TEST_F(PageViewTest, TheWindowTakesEachViewsSizeInTheBottomRightCornerOfItsWorkArea) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_monitor(display, 0);
  const int s = gdk_monitor_get_scale_factor(monitor);
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_->window()));
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const int screenWidth = DisplayWidth(x, DefaultScreen(x));
  const int screenHeight = DisplayHeight(x, DefaultScreen(x));
  // Where the X server has the window and how large, in physical pixels.
  auto where = [&] {
    int left = 0, top = 0;
    Window child = 0, root = 0;
    XTranslateCoordinates(x, GDK_WINDOW_XID(native), DefaultRootWindow(x), 0, 0, &left, &top,
                          &child);
    int ignored = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(x, GDK_WINDOW_XID(native), &root, &ignored, &ignored, &width, &height, &border,
                 &depth);
    return std::tuple(left, top, static_cast<int>(width), static_cast<int>(height));
  };

  for (const auto& [width, height] :
       {std::pair(380, 540), std::pair(380, 680), std::pair(340, 430), std::pair(320, 310)}) {
    ASSERT_TRUE(window_->setSize(width, height).ok());
    ASSERT_TRUE(window_->positionNearTray().ok());
    ASSERT_TRUE(window_->show().ok());
    ASSERT_TRUE(iterateUntil([&] { return window_->visible(); }));

    // No window manager, so no panels: the work area is the whole screen, and with the
    // tray's place unknown the window goes to its bottom-right corner. A window taller than
    // the screen (at scale 2) keeps its top edge on it.
    const std::tuple expected(std::max(0, screenWidth - width * s - 12 * s),
                              std::max(0, screenHeight - height * s - 12 * s), width * s,
                              height * s);
    iterateUntil([&] { return where() == expected; }, 3s);
    EXPECT_EQ(where(), expected) << "scale " << s << ", " << width << " x " << height;
    const std::string viewport = std::to_string(width) + "," + std::to_string(height);
    iterateUntil([&] { return run("return [innerWidth, innerHeight].join()") == viewport; }, 3s);
    EXPECT_EQ(run("return [innerWidth, innerHeight].join()"), viewport);
  }
}

}  // namespace
}  // namespace zelk::host
