/*
 * Checks the script that links a page to its host, and the headers sent with built-in files.
 */
#include "host/common/page_bootstrap.h"

#include <gtest/gtest.h>

namespace zelk::host {
namespace {

TEST(PageBootstrap, OneMarkerForEveryWebViewDifferingOnlyInHowItReachesTheHost) {
  const std::string events =
      pageBootstrapScript({.hostObject = "window.chrome && window.chrome.webview",
                           .origin = "https://zelk.invalid",
                           .hostSendsEvents = true});
  // Compared as a whole, so any change to the script shows here. The script returns early without
  // a link or on another origin, and it looks up __zelkReceive at each message, so the page may
  // define it later.
  EXPECT_EQ(events,
            "(() => { const link = window.chrome && window.chrome.webview; if (!link || "
            "window.location.origin !== 'https://zelk.invalid') return; window.__zelkHostLink = "
            "Object.freeze({ send(text) { link.postMessage(String(text)); } }); "
            "link.addEventListener('message', (event) => { if (typeof window.__zelkReceive === "
            "'function') window.__zelkReceive(event.data); }); })();");
  const std::string called = pageBootstrapScript({.hostObject = "window.webkit"});
  // With no origin given and hostSendsEvents left unset, both the origin check and the message
  // listener are left out, while the frozen link object remains.
  EXPECT_EQ(called.find("origin"), std::string::npos);
  EXPECT_EQ(called.find("addEventListener"), std::string::npos);
  EXPECT_NE(called.find("Object.freeze"), std::string::npos);
}

TEST(PageBootstrap, BuiltinFilesAreNeverCachedOrSniffed) {
  EXPECT_EQ(builtinResponseHeaders("text/css", "default-src 'self'"),
            (ResponseHeaders{{"Content-Type", "text/css"},
                             {"Content-Security-Policy", "default-src 'self'"},
                             {"X-Content-Type-Options", "nosniff"},
                             {"Cache-Control", "no-store"}}));
}

}  // namespace
}  // namespace zelk::host
