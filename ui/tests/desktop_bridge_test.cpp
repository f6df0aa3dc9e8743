/*
 * Exercises the bridge between the UI and its desktop host by running each coroutine to its end
 * against a fake channel that records calls and plays back prepared answers or rejections. The
 * tests then compare the recorded command names and JSON arguments, so both the wording of the
 * commands and their order are fixed here. Events go the other way: the fake emits them and the
 * bridge passes them on to a subscribed handler.
 */
#include "ui/desktop_bridge.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "client/errors.h"
#include "client/testing/run_coroutine.h"
#include "ui/testing/fake_host_channel.h"

namespace zelk::ui {
namespace {

using client::testing::runCoroutine;
using Strings = std::vector<std::string>;

struct DesktopBridgeTest : ::testing::Test {
  // Declared before `bridge`, because members are initialised in declaration order and the bridge
  // is constructed from this pointer. The fixture keeps its own share so that it can prepare
  // answers and read the calls.
  std::shared_ptr<testing::FakeHostChannel> host = std::make_shared<testing::FakeHostChannel>();
  DesktopBridge bridge{host};
};

TEST_F(DesktopBridgeTest, TokensRoundTripThroughTheHostVault) {
  auto tokens = bridge.tokens();
  // Nothing has been stored yet, so the first read gives an empty optional and not an error.
  EXPECT_FALSE(runCoroutine(tokens->get()).has_value());

  auto pair =
      client::TokenPair::parse(R"({"accessToken":"a1","refreshToken":"r1","expiresIn":900})");
  runCoroutine(tokens->set(pair));
  // The stored text is the record's own compact JSON, members in their order.
  EXPECT_EQ(host->calls.back().args.at("value"),
            R"({"accessToken":"a1","refreshToken":"r1","expiresIn":900})");
  // This read is answered from what `set` stored: the fake host keeps the token between calls, and
  // no answer is prepared in this test.
  auto back = runCoroutine(tokens->get());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->serialize(), pair.serialize());

  runCoroutine(tokens->clear());
  EXPECT_FALSE(runCoroutine(tokens->get()).has_value());
  // Three reads, one store and one clear: each operation on the token store reaches the host as
  // exactly one command, so nothing is cached on this side.
  EXPECT_EQ(host->names(),
            (Strings{"get_token", "store_token", "get_token", "clear_token", "get_token"}));
}

TEST_F(DesktopBridgeTest, EmptyStoredTextReadsAsNothingButGarbageFails) {
  // An empty text counts as no token, while a text that is present but not JSON must raise an
  // error, so that a damaged entry is not mistaken for being signed out.
  host->answer("get_token", "");
  EXPECT_FALSE(runCoroutine(bridge.tokens()->get()).has_value());
  host->answer("get_token", "{not json");
  EXPECT_THROW(runCoroutine(bridge.tokens()->get()), client::ParseError);
}

TEST_F(DesktopBridgeTest, RejectionsArriveAsTheirBareText) {
  host->reject("store_token", "credential too long for the store");
  try {
    runCoroutine(bridge.tokens()->set(client::TokenPair::make("a", "r")));
    // Reached only if `set` returns normally; without it a swallowed rejection would let the test
    // pass.
    FAIL() << "no rejection";
  } catch (const HostRejection& rejection) {
    // The text must arrive with no prefix or wrapping, so that callers can show or compare it as
    // the host gave it.
    EXPECT_STREQ(rejection.what(), "credential too long for the store");
  }
}

TEST_F(DesktopBridgeTest, ShowWindowSizesPlacesShowsAndFocusesInThatOrder) {
  runCoroutine(bridge.showWindow({380, 680}));
  // The window gets its size and place while still hidden, and focus comes last, once there is a
  // visible window to take it.
  EXPECT_EQ(host->names(),
            (Strings{"set_window_size", "position_near_tray", "show_window", "focus_window"}));
  EXPECT_EQ(host->calls[0].args, (boost::json::object{{"width", 380}, {"height", 680}}));
}

TEST_F(DesktopBridgeTest, ShowWindowStopsAtTheFirstRefusedStep) {
  // The second of the four steps is refused, so the list of calls must end with that step.
  host->reject("position_near_tray", "no monitor");
  EXPECT_THROW(runCoroutine(bridge.showWindow({320, 310})), HostRejection);
  // Never shown nor focused: a hidden window stays hidden.
  EXPECT_EQ(host->names(), (Strings{"set_window_size", "position_near_tray"}));
}

TEST_F(DesktopBridgeTest, CommandsCarryTheirArgumentsByName) {
  // The two items differ in their third member: `false` is written out as "enabled":false, while
  // the empty value leaves the member out of the JSON altogether.
  runCoroutine(bridge.setTray({{"status", "Not started", false}, {"start", "Start Work", {}}},
                              "Not started"));
  // Compared as serialized text, so the order of the members counts here too.
  EXPECT_EQ(boost::json::serialize(host->calls.back().args),
            R"({"items":[{"id":"status","label":"Not started","enabled":false},)"
            R"({"id":"start","label":"Start Work"}],"tooltip":"Not started"})");
  runCoroutine(bridge.openUrl("http://localhost:3000"));
  EXPECT_EQ(host->calls.back().name, "open_url");
  EXPECT_EQ(host->calls.back().args.at("url"), "http://localhost:3000");
  runCoroutine(bridge.hideWindow());
  runCoroutine(bridge.quit());
  runCoroutine(bridge.autostart().set(true));
  runCoroutine(bridge.autostart().set(false));
  const Strings names = host->names();
  // The tray and URL commands were recorded earlier on the same host, so only the last four names
  // are compared. Switching autostart on and off are two separate commands without a boolean
  // argument.
  EXPECT_EQ(Strings(names.end() - 4, names.end()),
            (Strings{"hide_window", "quit_app", "autostart_enable", "autostart_disable"}));
}

TEST_F(DesktopBridgeTest, BooleanAnswersAreBooleans) {
  host->answer("was_autostarted", true);
  EXPECT_TRUE(runCoroutine(bridge.wasAutostarted()));
  host->answer("autostart_is_enabled", false);
  EXPECT_FALSE(runCoroutine(bridge.autostart().isEnabled()));
  // A null answer is neither true nor false, so it must be reported as a failure and not read as
  // "no".
  host->answer("was_autostarted", nullptr);
  EXPECT_THROW(runCoroutine(bridge.wasAutostarted()), HostRejection);
}

TEST_F(DesktopBridgeTest, NotifyAsksForPermissionOnlyWhenNotGranted) {
  // `requestAnswer` is the host's reply to the permission request, and `calls` is the full
  // sequence expected. A refusal ends the sequence without a notification and without an
  // exception.
  struct Case {
    const char* name;
    bool granted;
    const char* requestAnswer;
    Strings calls;
  };
  const std::vector<Case> cases = {
      {"granted", true, "", {"notification_permission_granted", "show_notification"}},
      {"granted on request",
       false,
       "granted",
       {"notification_permission_granted", "request_notification_permission", "show_notification"}},
      {"refused",
       false,
       "denied",
       {"notification_permission_granted", "request_notification_permission"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host and bridge for each case, hiding the fixture's own, so that calls recorded for
    // one case do not show up in the next.
    auto host = std::make_shared<testing::FakeHostChannel>();
    host->answer("notification_permission_granted", c.granted);
    host->answer("request_notification_permission", c.requestAnswer);
    DesktopBridge bridge(host);
    runCoroutine(bridge.notify("Ready to start work?", "Tap the Zelk icon."));
    EXPECT_EQ(host->names(), c.calls);
    // When permission is refused the last call is the request itself, which has no title or body
    // to compare.
    if (c.calls.back() == "show_notification") {
      EXPECT_EQ(host->calls.back().args, (boost::json::object{{"title", "Ready to start work?"},
                                                              {"body", "Tap the Zelk icon."}}));
    }
  }
}

TEST_F(DesktopBridgeTest, TrayActionsReachTheHandlerUntilUnsubscribed) {
  Strings seen;
  // The handler captures `seen` by reference, so the subscription must not outlive this test body;
  // it is ended below.
  auto unsubscribe = bridge.onTrayAction([&](const std::string& id) { seen.push_back(id); });
  host->emit("tray-action", "start");
  // An event with another name must not reach the handler.
  host->emit("other-event", "x");
  host->emit("tray-action", "open");
  unsubscribe();
  host->emit("tray-action", "quit");
  EXPECT_EQ(seen, (Strings{"start", "open"}));
  // Besides no longer being called, the listener must be gone from the host, or subscriptions
  // would pile up.
  EXPECT_EQ(host->listenerCount(), 0u);
}

}  // namespace
}  // namespace zelk::ui
