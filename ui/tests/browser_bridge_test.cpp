/*
 * Checks a bridge that turns window, tray and notification requests into JSON messages for a
 * browser page, and keeps tokens and the autostart choice as text in the local store. The tests
 * call the bridge directly, play the page's part with pageHello, then compare the recorded
 * messages or the stored values. What the page reports matters: its query settles wasAutostarted,
 * and its permission decides whether notify sends anything. Coroutines advance only while the
 * fixture's context is run.
 */
#include "ui/browser_bridge.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include "client/testing/run_coroutine.h"
#include "tracker/memory_local_store.h"

namespace zelk::ui {
namespace {

using client::testing::runCoroutine;
using Strings = std::vector<std::string>;

struct BrowserBridgeTest : ::testing::Test {
  boost::asio::io_context context;
  tracker::MemoryLocalStore store;
  Strings sent;
  // The bridge is declared last because it is built from the context and the store and its
  // callback writes to sent; they must exist before it and outlive it.
  BrowserBridge bridge{context.get_executor(), store,
                       [this](std::string message) { sent.push_back(std::move(message)); }};

  template <class T>
  T run(boost::asio::awaitable<T> coroutine) {
    return runCoroutine(context, std::move(coroutine));
  }
};

TEST_F(BrowserBridgeTest, TokensLiveInTheLocalStoreAndBadTextReadsAsNone) {
  auto tokens = bridge.tokens();
  EXPECT_FALSE(run(tokens->get()).has_value());
  run(tokens->set(client::TokenPair::make("a1", "r1")));
  ASSERT_TRUE(store.values.contains("zelk.tokens.v1"));
  EXPECT_EQ(run(tokens->get())->accessToken(), "a1");

  for (const char* bad : {"{not json", "[]", "{\"accessToken\":1}"}) {
    // Three ways to be unreadable: text that does not parse, JSON that is not an object, and an
    // object whose accessToken is a number. Each reads as no tokens and throws nothing.
    store.values["zelk.tokens.v1"] = bad;
    EXPECT_FALSE(run(tokens->get()).has_value()) << bad;
  }
  run(tokens->clear());
  EXPECT_FALSE(store.values.contains("zelk.tokens.v1"));

  store.failWrites = true;
  EXPECT_THROW(run(tokens->set(client::TokenPair::make("a", "r"))), tracker::LocalStoreError);
}

TEST_F(BrowserBridgeTest, AutostartIsOnOnlyForOne) {
  EXPECT_FALSE(run(bridge.autostart().isEnabled()));
  run(bridge.autostart().set(true));
  EXPECT_EQ(store.values["zelk.autostart"], "1");
  EXPECT_TRUE(run(bridge.autostart().isEnabled()));
  run(bridge.autostart().set(false));
  EXPECT_EQ(store.values["zelk.autostart"], "0");
  for (const char* other : {"0", "true", "yes", ""}) {
    store.values["zelk.autostart"] = other;
    EXPECT_FALSE(run(bridge.autostart().isEnabled())) << other;
  }
  store.failWrites = true;
  EXPECT_THROW(run(bridge.autostart().set(true)), tracker::LocalStoreError);
}

TEST(QueryParameter, AutostartedCountsWhateverItsValue) {
  struct Case {
    const char* query;
    bool expected;
  };
  // The name is matched after percent decoding, so auto%73tarted counts, %73 being an s. It has to
  // be the whole name: autostarted as the value of k, or with an x added, does not count.
  for (const Case& c :
       {Case{"?autostarted", true}, Case{"?k=abc&autostarted", true}, Case{"?autostarted=", true},
        Case{"?autostarted=0", true}, Case{"?k=1&auto%73tarted=x", true}, Case{"", false},
        Case{"?k=autostarted", false}, Case{"?autostartedx", false}, Case{"?k=abc", false}})
    EXPECT_EQ(queryHasParameter(c.query, "autostarted"), c.expected) << c.query;
}

TEST_F(BrowserBridgeTest, WasAutostartedWaitsForTheFirstPage) {
  // The future lets the test look for the answer without blocking on it; the answer cannot come
  // before pageHello.
  auto answer = boost::asio::co_spawn(context, bridge.wasAutostarted(), boost::asio::use_future);
  context.run_for(std::chrono::milliseconds(20));
  EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);

  bridge.pageHello("?k=abc&autostarted", "default");
  context.restart();
  context.run_for(std::chrono::milliseconds(20));
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(answer.get());
  // A later page opened by hand does not change how this start came about.
  bridge.pageHello("?k=abc", "default");
  EXPECT_TRUE(run(bridge.wasAutostarted()));
}

TEST_F(BrowserBridgeTest, TrayBecomesTheTitleAndTheTrayMessageAndIsResentToNewPages) {
  run(bridge.setTray({{"open", "Open Work Tracker", {}}, {"status", "On break  03:15:00", false}},
                     "On break"));
  // The item whose third value is left empty gets no enabled key in the message; the status item
  // gives false and gets one.
  EXPECT_EQ(sent, (Strings{R"({"type":"title","text":"Zelk · On break"})",
                           R"({"type":"tray","items":[{"id":"open","label":"Open Work Tracker"},)"
                           R"({"id":"status","label":"On break  03:15:00","enabled":false}]})"}));
  Strings before = sent;
  sent.clear();
  bridge.pageHello("?k=abc", "granted");
  EXPECT_EQ(sent, before);
}

TEST_F(BrowserBridgeTest, NotifiesOnlyWithPermissionAlreadyGranted) {
  run(bridge.notify("Ready to start work?", "Tap"));  // no page yet
  bridge.pageHello("?k=1", "default");
  run(bridge.notify("Ready to start work?", "Tap"));
  EXPECT_TRUE(sent.empty());
  bridge.pageHello("?k=1", "granted");
  run(bridge.notify("Ready to start work?", "Tap"));
  // One message for three calls: the two made without permission were dropped, not kept until it
  // was granted.
  EXPECT_EQ(sent, (Strings{R"({"type":"notify","title":"Ready to start work?","body":"Tap"})"}));
}

TEST_F(BrowserBridgeTest, OpenAndQuitAskThePageWindowIsLeftAlone) {
  run(bridge.showWindow({320, 310}));
  run(bridge.hideWindow());
  run(bridge.openUrl("http://localhost:3000"));
  run(bridge.quit());
  EXPECT_EQ(sent, (Strings{R"({"type":"openUrl","url":"http://localhost:3000"})",
                           R"({"type":"close"})"}));
}

}  // namespace
}  // namespace zelk::ui
