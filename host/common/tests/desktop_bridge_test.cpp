// The typed seam between the engine and a desktop host: DesktopBridge's calls over
// MainThread onto a scripted platform on a main thread of its own.
#include "host/common/desktop_bridge.h"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "engine/engine_thread.h"
#include "host/common/testing/fake_host_platform.h"

namespace zelk::host {
namespace {
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// A host's main thread of its own, with a switch that drops every task (a main loop that is
// busy or gone).
struct FakeMainThread {
  // Members are built in this order, and the thread starts running the loop as soon as it is
  // built, so the loop and its work guard must come before it.
  boost::asio::io_context loop;
  // Without this guard run() would return at once on an empty queue, and later tasks would never
  // run.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{
      loop.get_executor()};
  std::thread thread{[this] { loop.run(); }};
  std::atomic<bool> swallow = false;

  ~FakeMainThread() {
    work.reset();
    // Makes run() return without serving what is still queued; the join must follow before the
    // loop is destroyed.
    loop.stop();
    thread.join();
  }
  MainThread::PostToMain poster() {
    return [this](std::function<void()> task) {
      // The switch is read on the posting thread. A dropped task is destroyed without having run,
      // and the caller is not told.
      if (!swallow) boost::asio::post(loop, std::move(task));
    };
  }
};

// The platform, noting on which thread it was called.
struct ThreadNotingPlatform : testing::FakeHostPlatform {
  // Atomic because the host's main thread writes it and the test thread reads it.
  std::atomic<std::thread::id> calledOn;
  Outcome<> hideWindow() override {
    calledOn = std::this_thread::get_id();
    return FakeHostPlatform::hideWindow();
  }
};

// How a coroutine started by call() ended, and whether it was on the engine thread at that point.
struct Ended {
  std::string text;  // "ok", a value, or the rejection's text
  bool resumedOnEngine = false;
};

// Three threads meet here: the test's own, the engine's and the fake main thread, with workers
// added for launch-at-login. The bridge holds on to MainThread, which posts to `main`, so the
// members are declared in the order they depend on each other.
struct DesktopBridgeTest : ::testing::Test {
  engine::EngineThread engine;
  FakeMainThread main;
  ThreadNotingPlatform platform;
  std::unique_ptr<MainThread> mainThread;
  std::unique_ptr<DesktopBridge> bridge;

  void SetUp() override {
    engine.start();
    onEngine([&] {
      // The limit is 1000 ms so that tests can wait it out; the rejection texts below show it as
      // "1 s".
      mainThread = std::make_unique<MainThread>(engine.executor(), main.poster(), 1000ms);
      bridge = std::make_unique<DesktopBridge>(*mainThread, platform);
    });
  }
  void TearDown() override {
    engine.stop([&] {
      // The bridge goes first because it was built on a reference to the MainThread.
      bridge.reset();
      mainThread.reset();
    });
  }
  template <class F>
  void onEngine(F f) {
    // Blocks until `f` has run, which makes capturing by reference sound. Calling this from the
    // engine thread would wait for itself forever.
    std::promise<void> done;
    engine.post([&] {
      f();
      done.set_value();
    });
    done.get_future().get();
  }
  // Runs `work(bridge)` as a coroutine on the engine thread; the future tells how it ended.
  std::future<Ended> call(std::function<boost::asio::awaitable<std::string>(DesktopBridge&)> work) {
    // A future inside a promise: the coroutine is spawned on the engine thread, and its future is
    // handed back to the test thread. call() waits only for the spawn, so a test can have several
    // calls open at once.
    std::promise<std::future<Ended>> started;
    engine.post([&] {
      // `work` is copied into the coroutine's lambda, since call() may return and end its
      // parameter while the coroutine still waits.
      started.set_value(boost::asio::co_spawn(
          engine.executor(),
          [this, work]() -> boost::asio::awaitable<Ended> {
            Ended out;
            try {
              out.text = co_await work(*bridge);
            } catch (const ui::HostRejection& rejection) {
              // Only a HostRejection becomes text; another exception would come out of the
              // future's get().
              out.text = rejection.what();
            }
            // Read after the await has ended, by answer or by rejection, so it shows where the
            // coroutine was resumed.
            out.resumedOnEngine = engine.onEngineThread();
            co_return out;
          },
          boost::asio::use_future));
    });
    return started.get_future().get();
  }
  static boost::asio::awaitable<std::string> hide(DesktopBridge& bridge) {
    co_await bridge.hideWindow();
    co_return "ok";
  }
  static boost::asio::awaitable<std::string> autostartQuery(DesktopBridge& bridge) {
    co_return (co_await bridge.autostart().isEnabled()) ? "on" : "off";
  }
};

TEST_F(DesktopBridgeTest, EachCallRunsOnTheMainThreadAndResumesTheEngineWithItsAnswer) {
  const std::thread::id mainId = main.thread.get_id();
  auto hidden = call(hide).get();
  EXPECT_EQ(hidden.text, "ok");
  EXPECT_TRUE(hidden.resumedOnEngine);
  EXPECT_EQ(platform.calledOn.load(), mainId);

  // A refusal arrives as the platform's bare text, made one line.
  platform.rejections["positionNearTray"] = "no monitor\nat all";
  auto refused = call([](DesktopBridge& b) -> boost::asio::awaitable<std::string> {
                   co_await b.showWindow({340, 430});
                   co_return "ok";
                 }).get();
  // The newline has become a space, and no call name is put in front, unlike in the timeout texts.
  EXPECT_EQ(refused.text, "no monitor at all");
  // The first failing step ends the showing: nothing is shown or focused.
  EXPECT_EQ(platform.logged(),
            (Strings{"hideWindow", "setWindowSize 340x430", "positionNearTray"}));
}

TEST_F(DesktopBridgeTest, ACallThatNeverAnswersIsRejectedAtTheLimitAndHoldsUpNothing) {
  platform.hold();  // the launch-at-login worker hangs on its file
  auto stuck = call(autostartQuery);
  EXPECT_EQ(call(hide).get().text, "ok");  // answered while the first still waits
  // A wait of 0 ms only polls: the held query has neither answered nor reached its limit yet.
  EXPECT_EQ(stuck.wait_for(0ms), std::future_status::timeout);
  auto timedOut = stuck.get();
  EXPECT_EQ(timedOut.text, "autostart_is_enabled: the host did not answer within 1 s");
  EXPECT_TRUE(timedOut.resumedOnEngine);
  // The late answer reaches nobody and breaks nothing.
  platform.release();
  // The new query gets its own answer, "off" because autostartOn starts out false.
  EXPECT_EQ(call(autostartQuery).get().text, "off");
}

TEST_F(DesktopBridgeTest, AMainLoopThatDropsTheCallEndsInARejectionToo) {
  // The posted task never runs, so only the time limit can end this call.
  main.swallow = true;
  auto lost = call([](DesktopBridge& b) -> boost::asio::awaitable<std::string> {
                co_await b.setTray({}, "Zelk");
                co_return "ok";
              }).get();
  EXPECT_EQ(lost.text, "set_tray_state: the host did not answer within 1 s");
}

TEST_F(DesktopBridgeTest, LaunchAtLoginRunsOnAWorkerAndItsRefusalReachesTheEngine) {
  platform.rejections["autostartEnable"] = "cannot write the entry";
  auto enabling = call([](DesktopBridge& b) -> boost::asio::awaitable<std::string> {
                    co_await b.autostart().set(true);
                    co_return "ok";
                  }).get();
  EXPECT_EQ(enabling.text, "cannot write the entry");
  EXPECT_TRUE(enabling.resumedOnEngine);
}

// A platform that breaks the rule and throws.
struct ThrowingPlatform : testing::FakeHostPlatform {
  Outcome<> hideWindow() override { throw std::runtime_error("window gone"); }
};

TEST(DesktopBridge, APlatformThatThrowsIsAnsweredWithARejection) {
  engine::EngineThread engine;
  FakeMainThread main;
  ThrowingPlatform platform;
  engine.start();
  std::promise<std::string> text;
  std::unique_ptr<MainThread> mainThread;
  std::unique_ptr<DesktopBridge> bridge;
  engine.post([&] {
    mainThread = std::make_unique<MainThread>(engine.executor(), main.poster());
    bridge = std::make_unique<DesktopBridge>(*mainThread, platform);
    // Detached leaves no future to wait on, so the coroutine reports through `text`. The locals it
    // refers to stay alive because the test waits for that value.
    boost::asio::co_spawn(
        engine.executor(),
        [&]() -> boost::asio::awaitable<void> {
          try {
            co_await bridge->hideWindow();
            text.set_value("answered");
          } catch (const ui::HostRejection& rejection) {
            text.set_value(rejection.what());
          }
        },
        boost::asio::detached);
  });
  // The exception's text arrives behind the call's name, whereas a returned Rejection arrives
  // bare.
  EXPECT_EQ(text.get_future().get(), "hide_window: window gone");
  engine.stop([&] {
    bridge.reset();
    mainThread.reset();
  });
}

TEST_F(DesktopBridgeTest, AnAnswerAfterTheDoorHasClosedIsDropped) {
  platform.hold();
  auto stuck = call(autostartQuery);
  // The worker finishes while the quit waits for it: its answer must not reach the engine,
  // which is ending.
  std::thread later([&] {
    // Far below the 1000 ms limit, so the worker's answer comes before a timeout could end the
    // call.
    std::this_thread::sleep_for(100ms);
    platform.release();
  });
  engine.stop([&] {
    bridge.reset();
    mainThread.reset();
  });
  later.join();
  // Neither a value nor a rejection has arrived: the coroutine was not resumed.
  EXPECT_EQ(stuck.wait_for(50ms), std::future_status::timeout);
  // The line is logged only past the hold, so the worker did run on and there was an answer to
  // drop.
  EXPECT_EQ(platform.logged(), (Strings{"autostartIsEnabled"}));
}

TEST_F(DesktopBridgeTest, TheVaultIsReadOnceAndEveryChangeIsWrittenThrough) {
  // Put straight into the fake, so the first read has to fetch it through getToken.
  platform.token = client::TokenPair::make("access-1", "refresh-1").serialize();
  auto read = [](DesktopBridge& b) -> boost::asio::awaitable<std::string> {
    auto tokens = co_await b.tokens()->get();
    co_return tokens ? tokens->accessToken() : std::string("none");
  };
  EXPECT_EQ(call(read).get().text, "access-1");
  EXPECT_EQ(call(read).get().text, "access-1");
  EXPECT_EQ(call([](DesktopBridge& b) -> boost::asio::awaitable<std::string> {
              co_await b.tokens()->set(client::TokenPair::make("access-2", "refresh-2"));
              co_return "ok";
            })
                .get()
                .text,
            "ok");
  EXPECT_EQ(call(read).get().text, "access-2");
  // The new pair is in the platform's store as well as in the copy the bridge reads from.
  EXPECT_EQ(platform.token, client::TokenPair::make("access-2", "refresh-2").serialize());

  // A vault that refuses the clear still leaves this run signed out.
  platform.rejections["clearToken"] = "the keyring is locked";
  EXPECT_EQ(call([](DesktopBridge& b) -> boost::asio::awaitable<std::string> {
              co_await b.tokens()->clear();
              co_return "ok";
            })
                .get()
                .text,
            "the keyring is locked");
  // The fake refused before resetting its token, so "access-2" is still stored there; "none" can
  // only come from the bridge's own state.
  EXPECT_EQ(call(read).get().text, "none");

  Strings reads;
  for (const auto& line : platform.logged())
    if (line == "getToken") reads.push_back(line);
  // Four reads were made above, but only the first reached the platform, even after the set and
  // the refused clear.
  EXPECT_EQ(reads.size(), 1u);
}

TEST_F(DesktopBridgeTest, ArgumentsAreCheckedBeforeThePlatformSeesThem) {
  const std::string longToken(1281, 'a');
  // Capturing by reference works here because get() waits for the coroutine within the same
  // statement.
  EXPECT_EQ(call([&](DesktopBridge& b) -> boost::asio::awaitable<std::string> {
              co_await b.tokens()->set(client::TokenPair::make(longToken, "r"));
              co_return "ok";
            })
                .get()
                .text.substr(0, 13),
            "store_token: ");
  EXPECT_EQ(call([](DesktopBridge& b) -> boost::asio::awaitable<std::string> {
              co_await b.openUrl("file:///etc/passwd");
              co_return "ok";
            })
                .get()
                .text,
            "open_url: argument \"url\" must be an http, https, mailto or tel address");
  // The tooltip is cut to the tray's 127 UTF-16 units, the same on every desktop.
  std::string tooltip(200, 'x');
  std::vector<ui::TrayItem> items(1);
  items[0].id = "open";
  items[0].label = "Open Work Tracker";
  EXPECT_EQ(call([&](DesktopBridge& b) -> boost::asio::awaitable<std::string> {
              co_await b.setTray(items, tooltip);
              co_return "ok";
            })
                .get()
                .text,
            "ok");
  // The 1 is the number of items. Each 'x' is one UTF-16 unit, so 127 of the 200 remain.
  EXPECT_EQ(platform.logged().back(), "setTrayState 1 " + std::string(127, 'x'));
  // Only the tray call was logged: the long token and the file address were refused before the
  // platform was called.
  EXPECT_EQ(platform.logged().size(), 1u);
}

}  // namespace
}  // namespace zelk::host
