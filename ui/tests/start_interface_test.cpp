/*
 * Launches the real interface with startInterface on a local io_context and checks what reaches
 * the host: window sizes, tray text and the screen shown. A test sets the clock, the stored tokens
 * and the service's day first, then calls start(), because the launch decision is made from what
 * is there at that moment. The recording bridge then holds the host calls in order. One service
 * process serves the whole suite, so a day started there stays started for later tests, while the
 * store, bridge and clock are new for each.
 */
#include "ui/start_interface.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>

#include "core/instant.h"
#include "core/zone.h"
#include "engine/testing/fake_time.h"
#include "service/testing/service_process.h"
#include "tracker/memory_local_store.h"
#include "tracker/tracker.h"
#include "ui/root_controller.h"
#include "ui/testing/recording_bridge.h"

namespace zelk::ui {
namespace {

using Strings = std::vector<std::string>;
// The parse result is dereferenced unchecked, so the argument must be a valid instant.
core::EpochMs at(const char* instant) {
  return *core::parseInstant(instant);
}

// The start against the real local service over real HTTP; only the device clock and the
// timers are fake, so the launch decision can be put at any hour.
struct StartAppTest : ::testing::Test {
  static void SetUpTestSuite() {
    service = new service::testing::ServiceProcess();
    service->addUser("ann@example.com", "secret-pass-1", {.name = "Ann"});
  }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }
  static service::testing::ServiceProcess* service;

  boost::asio::io_context context;
  engine::testing::FakeClock clock{at("2025-03-03T09:00:00Z")};  // a Monday
  // Built from the clock, so it has to stay declared after it.
  engine::testing::FakeSleep timers{clock};
  std::shared_ptr<tracker::MemoryLocalStore> store = std::make_shared<tracker::MemoryLocalStore>();
  testing::RecordingBridge bridge;
  Strings page;
  std::unique_ptr<StartedInterface> app;

  ~StartAppTest() override {
    // The interface goes first, while the context, store and bridge it was given are still alive.
    // The device zone belongs to the process, not to the fixture, so a zone set by one test would
    // otherwise reach the next.
    app.reset();
    core::setDeviceZone("");
  }

  // Puts real tokens into the host's token store, as an earlier sign-in would have left them. Call
  // it before start().
  void signedIn() {
    auto tokens = service->signIn("ann@example.com", "secret-pass-1");
    bridge.tokenStore->record = client::TokenPair::make(tokens.accessToken, tokens.refreshToken);
  }

  void start(HostBridge& host, std::string serviceUrl) {
    auto future = boost::asio::co_spawn(
        context,
        startInterface(AppConfig{std::move(serviceUrl), "http://127.0.0.1:3000"},
                       InterfaceDeps{context.get_executor(), host, store,
                                     [this](std::string m) { page.push_back(std::move(m)); },
                                     nullptr, clock.clock(), timers.sleeper(), nullptr, "UTC"}),
        boost::asio::use_future);
    // The coroutine advances only while the context runs, so the loop alternates short runs with a
    // check of the future. At 1000 rounds of up to 10 ms it gives up after about ten seconds.
    for (int i = 0;
         i < 1000 && future.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++i)
      runFor(10);
    // A failed assertion leaves only this function: the calling test goes on with app still null.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    // An exception thrown by startInterface comes out here.
    app = future.get();
    // Gives work that the launch left on the loop time to reach the bridge before a test reads it.
    runFor(50);
  }
  void start() { start(bridge, service->baseUrl()); }
  // Another device starts the day at the service (once); this PC learns it at boot.
  void startedElsewhere() {
    auto tokens = service->signIn("ann@example.com", "secret-pass-1");
    // Real time, not the fake clock: the service runs on the real one, and an event dated 2025
    // would not belong to its current day.
    const std::string now = core::formatInstant(engine::systemNowMs());
    auto reply = service->request(
        "POST", "/api/v1/time/sync",
        R"({"events":[{"clientEventId":"7d0e5a52-8a43-4a4e-9b57-3b0f2a1c0001","type":"start",)"
        R"("occurredAt":")" +
            now + R"("}],"deviceNow":")" + now +
            R"(","deviceId":"7d0e5a52-8a43-4a4e-9b57-3b0f2a1c00ff"})",
        {{"authorization", "Bearer " + tokens.accessToken}});
    ASSERT_EQ(reply.status, 200) << reply.body;
  }
  // Runs the loop for a while; it stops whenever it runs out of work, so restart it first.
  void runFor(int ms) {
    context.restart();
    context.run_for(std::chrono::milliseconds(ms));
  }

  Strings windowCalls() const {
    Strings out;
    for (const auto& call : bridge.calls)
      if (call.rfind("showWindow", 0) == 0) out.push_back(call);
    return out;
  }
};
service::testing::ServiceProcess* StartAppTest::service = nullptr;

TEST_F(StartAppTest, LoginLaunchSignedOutOpensAtTheLaunchSizeThenTheSignInSize) {
  bridge.autostarted = true;
  start();
  EXPECT_EQ(windowCalls(), (Strings{"showWindow 320x310", "showWindow 380x400"}));
  EXPECT_EQ(app->controller().shownScreen(), Screen::SignIn);
  // The device id is kept as bare text.
  ASSERT_TRUE(store->values.contains("zelk.deviceId"));
  // A UUID in text form has 36 characters, 32 hex digits and four hyphens; JSON quotes would make
  // it 38.
  EXPECT_EQ(store->values["zelk.deviceId"].size(), 36u);
}

TEST_F(StartAppTest, LoginLaunchSignedInOpensOnlyWhenTheDayIsDue) {
  struct Case {
    const char* name;
    const char* now;
    bool working;
    bool shown;
  };
  // The account has the service's hours, 09:00 to 17:00 on weekdays, in UTC.
  for (const Case& c : {Case{"Monday 09:00", "2025-03-03T09:00:00Z", false, true},
                        Case{"Monday 17:00", "2025-03-03T17:00:00Z", false, false},
                        Case{"Saturday", "2025-03-08T09:00:00Z", false, false},
                        Case{"working", "2025-03-03T10:00:00Z", true, false}}) {
    SCOPED_TRACE(c.name);
    // The previous case's interface must be gone before its calls are cleared and the clock moves,
    // or it could still add calls to this case's list.
    app.reset();
    bridge.calls.clear();
    clock.set(at(c.now));
    signedIn();
    if (c.working) startedElsewhere();
    bridge.autostarted = true;
    start();
    EXPECT_EQ(app->shownAtLaunch(), c.shown);
    EXPECT_EQ(windowCalls().empty(), !c.shown);
    if (!c.shown) {
      EXPECT_EQ(app->controller().rendersSent(), 0);
    }
    // The tray shows the day either way.
    ASSERT_FALSE(bridge.callsOf("setTray").empty());
    // The first tray call is the one made at launch; later ones may follow it.
    EXPECT_EQ(bridge.callsOf("setTray")[0],
              c.working ? "setTray Working · 00:00:00" : "setTray Not started");
  }
}

TEST_F(StartAppTest, ByHandTheWindowAlwaysOpensFirstAtTheFullSizeOnceTheDayHasBegun) {
  // A login launch would stay hidden at this time, as the Saturday case above shows, so the window
  // opening here is due to the launch by hand.
  clock.set(at("2025-03-08T20:00:00Z"));  // Saturday night
  startedElsewhere();
  signedIn();
  start();
  EXPECT_TRUE(app->shownAtLaunch());
  EXPECT_EQ(windowCalls(), (Strings{"showWindow 380x680", "showWindow 340x430"}));
  EXPECT_EQ(app->controller().shownScreen(), Screen::Working);
}

TEST_F(StartAppTest, UnreachableServiceWithoutProfileDecidesInUtcWithDefaultHours) {
  core::setDeviceZone("Europe/Berlin");  // 13:30 UTC is 14:30 here, outside 06-14
  clock.set(at("2025-03-03T13:30:00Z"));
  signedIn();
  bridge.autostarted = true;
  start(bridge, "http://127.0.0.1:1");
  // Confirms that the launch really went without the service, so the hours used below are the
  // defaults.
  EXPECT_FALSE(app->tracker().state()->online);
  // 13:30 lies within 06 to 14 in UTC, while 14:30 in Berlin would have kept the window hidden.
  EXPECT_TRUE(app->shownAtLaunch());
  EXPECT_EQ(windowCalls(), (Strings{"showWindow 320x310", "showWindow 320x310"}));
}

TEST_F(StartAppTest, AnUnreadableTokenStoreAsksForSignInInsteadOfStayingInvisible) {
  bridge.tokenStore->unreadable = true;
  start();
  EXPECT_EQ(app->tracker().state()->auth, tracker::AuthStatus::SignedOut);
  EXPECT_EQ(app->controller().shownScreen(), Screen::SignIn);
  // The tray being the last call shows that the launch ran on past the failed token read.
  EXPECT_TRUE(bridge.calls.back().starts_with("setTray ")) << bridge.calls.back();
}

}  // namespace
}  // namespace zelk::ui
