// The desktop engine put together over a scripted platform and a main thread of the test's
// own, with nobody signed in (so no exchange with a service is needed).
#include "host/common/desktop_engine.h"

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/common/testing/fake_host_platform.h"
#include "tracker/memory_local_store.h"

namespace zelk::host {
namespace {
namespace json = boost::json;
using namespace std::chrono_literals;

struct DesktopEngineTest : ::testing::Test {
  // The main thread is the test's: it runs the posted tasks while waiting.
  boost::asio::io_context main;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mainWork{
      main.get_executor()};
  std::thread::id mainId = std::this_thread::get_id();
  testing::FakeHostPlatform platform;
  std::vector<json::object> sent;
  bool sentOffMain = false;
  DesktopEngine engine{{
      .platform = platform,
      .postToMain =
          [this](std::function<void()> task) { boost::asio::post(main, std::move(task)); },
      .sendToPage =
          [this](std::string message) {
            sentOffMain |= std::this_thread::get_id() != mainId;
            sent.push_back(json::parse(message).as_object());
          },
      .store = std::make_shared<tracker::MemoryLocalStore>(),
      .config = {"http://127.0.0.1:1", "http://127.0.0.1:3000"},
  }};

  // Serves the main thread until `done` holds (within seconds).
  template <class Done>
  bool serveUntil(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      main.restart();
      main.run_for(10ms);
    }
    return done();
  }
  int count(std::string_view type) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const json::object& m) {
      return m.at("type").as_string() == type;
    }));
  }
  bool logged(std::string_view line) const {
    return std::find(platform.log.begin(), platform.log.end(), line) != platform.log.end();
  }
};

TEST_F(DesktopEngineTest, StartsOverThePlatformAndDrawsOnTheMainThread) {
  engine.start();
  ASSERT_TRUE(serveUntil([&] {
    return count("render") > 0 && logged("setTrayState 6 Signed out");
  })) << ::testing::PrintToString(platform.log);
  // Signed out, started by hand: the window is sized, placed, shown and focused, first at the
  // launch size and then at the sign-in view's.
  const std::vector<std::string> opening{
      "getToken",   "wasAutostarted", "setWindowSize 320x310", "positionNearTray",
      "showWindow", "focusWindow",    "setWindowSize 380x400", "positionNearTray",
      "showWindow", "focusWindow"};
  ASSERT_GE(platform.log.size(), opening.size());
  EXPECT_TRUE(std::equal(opening.begin(), opening.end(), platform.log.begin()))
      << ::testing::PrintToString(platform.log);
  EXPECT_FALSE(sentOffMain);

  // A page that loads late (or again) says hello and is drawn anew.
  const int renders = count("render");
  engine.pageMessage(R"({"type":"hello","query":"","notificationPermission":"granted"})");
  ASSERT_TRUE(serveUntil([&] { return count("render") > renders; }));

  // The tray's quit reaches the platform's quit through the interface.
  engine.trayAction("quit");
  ASSERT_TRUE(serveUntil([&] { return platform.quitAsked; }));
  engine.networkBack();  // signed out, nothing to send; must simply be taken
  engine.stop();
  engine.trayAction("open");  // after the stop: dropped
}

}  // namespace
}  // namespace zelk::host
