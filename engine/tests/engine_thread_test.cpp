/*
 * Takes a real EngineThread through an ordinary run, a stop with work still queued, a failing task
 * and a stop without a start. Futures hold the test until the engine thread has got far enough,
 * and stop() joins that thread, so plain locals written by its tasks can be read afterwards.
 */
#include "engine/engine_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace zelk::engine {
namespace {

TEST(EngineThread, RunsPostedWorkOnItsOwnThreadInOrder) {
  EngineThread runner;
  std::vector<int> order;
  runner.post([&] { order.push_back(1); });  // queued before the start
  runner.start();
  std::promise<std::thread::id> seen;
  runner.post([&] { order.push_back(2); });
  runner.post([&] { seen.set_value(std::this_thread::get_id()); });
  const auto engineThread = seen.get_future().get();
  EXPECT_NE(engineThread, std::this_thread::get_id());
  bool lastOnEngine = false;
  runner.stop([&] { lastOnEngine = runner.onEngineThread(); });
  EXPECT_TRUE(lastOnEngine);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(EngineThread, StopDropsWorkQueuedBehindTheLastTask) {
  EngineThread runner;
  runner.start();
  std::atomic<int> ran = 0;
  std::promise<void> release;
  auto released = release.get_future().share();
  runner.post([released] { released.wait(); });  // holds the loop while more is queued
  runner.post([&] { ++ran; });
  std::thread stopper([&] { runner.stop([&] { ran += 10; }); });
  // The stop's task is queued behind the counted one; both run, nothing after them.
  release.set_value();
  stopper.join();
  runner.post([&] { ran += 100; });
  // The counted task adds 1 and the stop's task 10; the 100 was posted to a stopped loop and stays
  // unrun, which gives 11.
  EXPECT_EQ(ran, 11);
}

TEST(EngineThread, AFailureEndsTheLoopAndIsReported) {
  EngineThread runner;
  std::promise<std::string> reported;
  runner.start([&](std::exception_ptr failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      reported.set_value(e.what());
    }
  });
  runner.post([] { throw std::runtime_error("engine broke"); });
  EXPECT_EQ(reported.get_future().get(), "engine broke");
  std::atomic<bool> later = false;
  // The loop is stopped before the failure handler is called, so once the report has arrived this
  // task can only stay queued.
  runner.post([&] { later = true; });
  bool lastRan = false;
  runner.stop([&] { lastRan = true; });  // on this thread: the engine's has ended
  EXPECT_TRUE(lastRan);
  EXPECT_FALSE(later);
}

TEST(EngineThread, StopWithoutStartRunsTheLastTaskHere) {
  EngineThread runner;
  bool lastRan = false;
  runner.stop([&] { lastRan = true; });
  EXPECT_TRUE(lastRan);
  // Were this task run, it would turn lastRan back to false and fail the check below.
  runner.stop([&] { lastRan = false; });  // a second stop does nothing
  EXPECT_TRUE(lastRan);
}

}  // namespace
}  // namespace zelk::engine
