/*
 * Exercises the channel that carries calls from coroutines on the engine thread to a platform on
 * the main thread, and events the other way. A call is posted to the main loop, its answer may
 * come from there or from a worker thread, and the caller resumes on the engine thread. Calls that
 * get no answer end in a rejection at a time limit. The fixture creates and releases the channel
 * through the engine, while the platform and main loop outlive it.
 */
#include "host/common/main_thread_channel.h"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <future>
#include <thread>

#include "engine/engine_runner.h"
#include "host/common/testing/fake_host_platform.h"
#include "ui/host_bridge.h"

namespace zelk::host {
namespace {
namespace json = boost::json;
using namespace std::chrono_literals;

// A host's main thread of its own, with a switch that holds every task back (a main loop
// that is busy or gone).
struct FakeMainThread {
  boost::asio::io_context loop;
  // Without this guard loop.run() would return as soon as the queue was empty, and later tasks
  // would never run.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{
      loop.get_executor()};
  // Starts running at once, so it is declared after the loop and the guard it depends on; id is
  // read from it and comes later still.
  std::thread thread{[this] { loop.run(); }};
  std::thread::id id = thread.get_id();
  // Atomic because a test sets it from its own thread while the poster may be running on another.
  std::atomic<bool> swallow = false;

  // The thread is joined before the loop it uses is destroyed. stop() makes run() return even with
  // tasks still queued.
  ~FakeMainThread() {
    work.reset();
    loop.stop();
    thread.join();
  }
  MainThreadChannel::PostToMain poster() {
    return [this](std::function<void()> task) {
      // A swallowed task is simply discarded and the poster reports nothing, so the sender cannot
      // tell. run() posts to the loop directly and is not affected.
      if (!swallow) boost::asio::post(loop, std::move(task));
    };
  }
  // Runs `f` on the main thread and waits for it.
  template <class F>
  void run(F f) {
    // The task refers to locals of this function, which stay alive because the caller blocks until
    // done is set. Calling this from the main thread itself would therefore wait forever.
    std::promise<void> done;
    boost::asio::post(loop, [&] {
      f();
      done.set_value();
    });
    done.get_future().get();
  }
};

// The platform, noting on which thread it was called.
struct ThreadNotingPlatform : testing::FakeHostPlatform {
  std::thread::id calledOn;
  Outcome<> showWindow() override {
    calledOn = std::this_thread::get_id();
    return FakeHostPlatform::showWindow();
  }
};

// How one call ended: value is filled when it was answered, text when it was rejected.
// resumedOnEngine is recorded in both cases.
struct Ended {
  bool rejected = false;
  json::value value;
  std::string text;
  bool resumedOnEngine = false;
};

struct MainThreadChannelTest : ::testing::Test {
  engine::EngineRunner engine;
  FakeMainThread main;
  ThreadNotingPlatform platform;
  std::unique_ptr<MainThreadChannel> channel;

  void SetUp() override {
    engine.start();
    onEngine([&] {
      // The 1000 ms limit is what the tests later read back as "within 1 s"; changing it changes
      // those expected messages and how long they wait.
      channel =
          std::make_unique<MainThreadChannel>(engine.executor(), main.poster(), platform, 1000ms);
    });
  }
  void TearDown() override {
    engine.stop([&] { channel.reset(); });
  }
  template <class F>
  void onEngine(F f) {
    std::promise<void> done;
    engine.post([&] {
      f();
      done.set_value();
    });
    done.get_future().get();
  }
  // Starts a call on the engine thread; its future holds how it ended.
  std::future<Ended> call(std::string name, json::object args = {}) {
    // The promise brings the coroutine's own future out of the engine thread. call() thus returns
    // once the coroutine has been spawned, not when it has ended, which lets a test hold one call
    // pending while it makes another.
    std::promise<std::future<Ended>> started;
    engine.post([&] {
      // The coroutine takes its own copies of name and args, since it can outlive this function
      // and its parameters.
      started.set_value(boost::asio::co_spawn(
          engine.executor(),
          [this, name, args]() -> boost::asio::awaitable<Ended> {
            Ended out;
            try {
              out.value = co_await channel->invoke(name, args);
            } catch (const ui::HostRejection& rejection) {
              out.rejected = true;
              out.text = rejection.what();
            }
            out.resumedOnEngine = engine.onEngineThread();
            co_return out;
          },
          boost::asio::use_future));
    });
    return started.get_future().get();
  }
};

TEST_F(MainThreadChannelTest, ServesEachCallOnTheMainThreadAndResumesOnTheEngine) {
  auto shown = call("show_window").get();
  EXPECT_FALSE(shown.rejected);
  // A platform method with no result is answered with JSON null.
  EXPECT_EQ(shown.value, nullptr);
  EXPECT_TRUE(shown.resumedOnEngine);
  EXPECT_EQ(platform.calledOn, main.id);

  platform.token = "{\"t\":1}";
  // The token happens to be JSON text but comes back as a string holding that text, not as a
  // parsed object.
  EXPECT_EQ(call("get_token").get().value, json::value("{\"t\":1}"));

  platform.rejections["positionNearTray"] = "no monitor";
  auto refused = call("position_near_tray").get();
  EXPECT_TRUE(refused.rejected);
  EXPECT_EQ(refused.text, "no monitor");
  EXPECT_TRUE(refused.resumedOnEngine);

  // The number 7 stands where text is required; the rejection names both the call and the
  // argument.
  auto undecodable = call("store_token", {{"value", 7}}).get();
  EXPECT_EQ(undecodable.text, "store_token: argument \"value\" must be text");
}

TEST_F(MainThreadChannelTest, ACallThatNeverAnswersIsRejectedAtTheLimitAndHoldsUpNothing) {
  // The launch-at-login query waits for a worker that never replies.
  auto stuck = call("autostart_is_enabled");
  auto next = call("hide_window").get();
  EXPECT_FALSE(next.rejected);  // answered while the first still waits
  // A zero wait only asks whether the future is ready. The check depends on hide_window being
  // answered well inside the one-second limit.
  EXPECT_EQ(stuck.wait_for(0ms), std::future_status::timeout);

  // Blocks until the time limit ends the call.
  auto timedOut = stuck.get();
  EXPECT_TRUE(timedOut.rejected);
  EXPECT_EQ(timedOut.text, "autostart_is_enabled: the host did not answer within 1 s");
  EXPECT_TRUE(timedOut.resumedOnEngine);

  // The late reply, from a worker thread, reaches nobody and breaks nothing.
  std::thread worker([&] { platform.pendingQueries.at(0)(true); });
  worker.join();
  // A further call succeeding shows that the channel still works after the late reply.
  EXPECT_FALSE(call("focus_window").get().rejected);
}

TEST_F(MainThreadChannelTest, AMainLoopThatDropsTheCallEndsInARejectionToo) {
  // The task never reaches the main loop, so the platform is not called and only the time limit
  // can end the call.
  main.swallow = true;
  auto lost = call("set_tray_state", {{"items", json::array()}, {"tooltip", "Zelk"}}).get();
  EXPECT_TRUE(lost.rejected);
  EXPECT_EQ(lost.text, "set_tray_state: the host did not answer within 1 s");
}

TEST_F(MainThreadChannelTest, ReplyFromAWorkerThreadResumesTheCallerOnTheEngine) {
  // A reply is possible only once the platform holds the pending change. Each round of the loop
  // below sends an empty task through the main thread, so the test reads the list after the tasks
  // queued earlier have run.
  auto enabling = call("autostart_enable");
  while (main.run([] {}), platform.pendingChanges.empty()) std::this_thread::yield();
  std::thread worker([&] { platform.pendingChanges.at(0)(Rejection{"cannot write the entry"}); });
  worker.join();
  auto outcome = enabling.get();
  EXPECT_TRUE(outcome.rejected);
  EXPECT_EQ(outcome.text, "cannot write the entry");
  EXPECT_TRUE(outcome.resumedOnEngine);
}

// A platform that breaks the rule and throws.
struct ThrowingPlatform : testing::FakeHostPlatform {
  Outcome<> hideWindow() override { throw std::runtime_error("window gone"); }
};

TEST(MainThreadChannel, APlatformThatThrowsIsAnsweredWithARejection) {
  engine::EngineRunner engine;
  FakeMainThread main;
  ThrowingPlatform platform;
  engine.start();
  std::promise<std::string> text;
  std::unique_ptr<MainThreadChannel> channel;
  engine.post([&] {
    // No limit is passed, so the channel's default applies. The expected text comes from the
    // exception, prefixed with the call's name.
    channel = std::make_unique<MainThreadChannel>(engine.executor(), main.poster(), platform);
    boost::asio::co_spawn(
        engine.executor(),
        [&]() -> boost::asio::awaitable<void> {
          try {
            co_await channel->invoke("hide_window", {});
            text.set_value("answered");
          } catch (const ui::HostRejection& rejection) {
            text.set_value(rejection.what());
          }
        },
        boost::asio::detached);
  });
  // Waiting here keeps the locals the coroutine refers to alive until it has reported its result.
  EXPECT_EQ(text.get_future().get(), "hide_window: window gone");
  engine.stop([&] { channel.reset(); });
}

TEST_F(MainThreadChannelTest, EventsReachTheEngineThreadsListenersInOrder) {
  std::vector<std::string> seen;
  std::function<void()> stopOpen;
  std::promise<void> done;
  onEngine([&] {
    // listen() returns the function that ends the subscription. It is kept in a local so that the
    // handler can call it on the second event.
    stopOpen = channel->listen("tray-action", [&](const json::value& payload) {
      EXPECT_TRUE(engine.onEngineThread());
      seen.push_back(std::string(payload.as_string()));
      if (seen.size() == 2) stopOpen();  // unsubscribing from inside the handler
    });
    // The returned function is discarded, yet the subscription stays: this listener still receives
    // its event below.
    channel->listen("network-back", [&](const json::value&) {
      seen.push_back("network-back");
      done.set_value();
    });
  });
  // All five events are emitted from one main-thread task, which fixes their order. "other" has no
  // listener and leaves no trace.
  main.run([&] {
    channel->emit("tray-action", "open");
    channel->emit("tray-action", "start");
    channel->emit("tray-action", "quit");  // after the unsubscribe: not delivered
    channel->emit("other", "x");
    channel->emit("network-back", nullptr);
  });
  // "network-back" is emitted last, so its arrival means the earlier events have already had their
  // turn.
  done.get_future().get();
  // An empty task on the engine lets the handler that set done finish before seen is read.
  onEngine([] {});
  EXPECT_EQ(seen, (std::vector<std::string>{"open", "start", "network-back"}));
}

TEST_F(MainThreadChannelTest, AnAnswerAfterTheChannelHasGoneIsDropped) {
  auto stuck = call("autostart_disable");
  while (main.run([] {}), platform.pendingChanges.empty()) std::this_thread::yield();
  engine.stop([&] { channel.reset(); });
  // A worker finishing during the quit must not reach the destroyed channel.
  platform.pendingChanges.at(0)(done());
  // The caller was neither answered nor rejected: its future is still not ready after the wait.
  EXPECT_EQ(stuck.wait_for(50ms), std::future_status::timeout);
}

}  // namespace
}  // namespace zelk::host
