// The engine's foundations: the shared operation and the clock, id and timer seams.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include <regex>
#include <set>

#include "client/engine/timers.h"
#include "client/engine/uuid.h"
#include "client/shared_operation.h"
#include "client/testing/fake_time.h"

namespace zelk::client {
namespace {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

// An operation that finishes only when the test opens its gate.
struct Gate {
  // The expiry is the largest time point, so the timer does not run out by itself and only
  // cancel() ends a wait.
  explicit Gate(asio::io_context& context)
      : timer(context, asio::steady_timer::time_point::max()) {}
  // Cancelling the timer completes the wait with an error; redirect_error stores it in a local, so
  // the coroutine resumes normally instead of throwing. A cancel releases only waits already
  // pending, so tests settle first.
  asio::awaitable<void> wait() {
    boost::system::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  asio::steady_timer timer;
};

// Everything runs on the test's own thread: spawned coroutines move only while the loop is polled,
// so a future must be ready before get() or the test blocks for good.
class SharedOperationTest : public ::testing::Test {
 protected:
  // Runs the loop until nothing is ready; the gate keeps started operations waiting.
  void settle() {
    // A loop that ran out of work counts as stopped, and poll() would then return at once without
    // running anything; restart() clears that.
    context.restart();
    context.poll();
  }
  // The future carries the coroutine's value or its exception, which get() rethrows.
  template <class T>
  std::future<T> spawn(asio::awaitable<T> coroutine) {
    return asio::co_spawn(context, std::move(coroutine), asio::use_future);
  }

  asio::io_context context;
  Gate gate{context};
  SharedOperation<int> shared;
  int starts = 0;
};

TEST_F(SharedOperationTest, CallersWhileInFlightShareOneRunAndItsValueThenTheSlotFrees) {
  auto operation = [this]() -> asio::awaitable<int> {
    // The run number is taken before the wait, so the value tells which run produced it: 10 from
    // the first, 20 from the second.
    int run = ++starts;
    co_await gate.wait();
    co_return run * 10;
  };
  auto first = spawn(shared.run(operation));
  auto second = spawn(shared.run(operation));
  settle();
  EXPECT_TRUE(shared.inFlight());
  // This caller arrives when the operation is already waiting at the gate, not together with its
  // starter, and must join the same run.
  auto third = spawn(shared.run(operation));
  settle();
  gate.timer.cancel();
  settle();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(first.get(), 10);
  EXPECT_EQ(second.get(), 10);
  EXPECT_EQ(third.get(), 10);
  EXPECT_FALSE(shared.inFlight());

  // Cancelling left the gate's expiry as it was, so the next run waits at it again.
  auto later = spawn(shared.run(operation));
  settle();
  gate.timer.cancel();
  settle();
  EXPECT_EQ(later.get(), 20) << "a call after completion starts a new run";
}

TEST_F(SharedOperationTest, AFailureReachesEveryWaiterAndFreesTheSlot) {
  auto failing = [this]() -> asio::awaitable<int> {
    ++starts;
    co_await gate.wait();
    throw std::runtime_error("renewal failed");
  };
  auto first = spawn(shared.run(failing));
  auto second = spawn(shared.run(failing));
  settle();
  gate.timer.cancel();
  settle();
  EXPECT_THROW(first.get(), std::runtime_error);
  EXPECT_THROW(second.get(), std::runtime_error);
  EXPECT_FALSE(shared.inFlight());
  EXPECT_EQ(starts, 1);
}

TEST_F(SharedOperationTest, AnOperationThatCompletesAtOnceStillGivesItsValue) {
  // There is no suspension here: the operation is over as soon as it starts, so its result must
  // not be lost to a caller that is only about to wait.
  auto instant = [this]() -> asio::awaitable<int> { co_return ++starts; };
  auto one = spawn(shared.run(instant));
  settle();
  EXPECT_EQ(one.get(), 1);
  EXPECT_FALSE(shared.inFlight());
}

TEST_F(SharedOperationTest, ACancelledStarterLeavesTheOperationRunningForTheOthers) {
  SharedOperation<void> flush;
  bool finished = false;
  auto operation = [&]() -> asio::awaitable<void> {
    co_await gate.wait();
    finished = true;
  };
  // The starter races the operation against a timer that wins, which cancels its wait.
  asio::steady_timer soon(context, std::chrono::milliseconds(1));
  auto race = [&]() -> asio::awaitable<void> {
    co_await (flush.run(operation) || soon.async_wait(asio::use_awaitable));
  };
  auto starter = spawn(race());
  auto joiner = spawn(flush.run(operation));
  // Real time has to pass for the 1 ms timer, which a poll would not wait for. The gate keeps the
  // loop busy for the full 50 ms.
  context.run_for(std::chrono::milliseconds(50));
  starter.get();
  EXPECT_TRUE(flush.inFlight());
  EXPECT_FALSE(finished);
  gate.timer.cancel();
  settle();
  joiner.get();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(flush.inFlight());
}

TEST(UuidSeam, RandomV4InCanonicalLowerCase) {
  // The fixed 4 is the version digit, and 8, 9, a or b carries the variant bits.
  const std::regex canonical("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id = randomUuid();
    EXPECT_TRUE(std::regex_match(id, canonical)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(FakeTimeSeam, TimersFireInDueOrderAtTheirOwnTimeAndCanBeStopped) {
  testing::FakeClock clock(1000);
  testing::FakeTimers timers(clock);
  std::vector<std::pair<std::string, std::int64_t>> fired;
  timers.setTimer([&] { fired.emplace_back("late", clock.now()); }, 500);
  auto stopped = timers.setTimer([&] { fired.emplace_back("stopped", clock.now()); }, 100);
  timers.setTimer(
      [&] {
        fired.emplace_back("early", clock.now());
        // Set while advance(400) is running, this timer counts from 1200, not from the target
        // 1400, so it falls due at 1250 and fires within the same advance.
        timers.setTimer([&] { fired.emplace_back("chained", clock.now()); }, 50);
      },
      200);
  timers.clearTimer(stopped);
  timers.advance(400);
  EXPECT_THAT(fired, ::testing::ElementsAre(::testing::Pair("early", 1200),
                                            ::testing::Pair("chained", 1250)));
  // The clock ends at the full 1000 + 400, not at the last timer fired.
  EXPECT_EQ(clock.now(), 1400);
  // This lands exactly on 1000 + 500, so a timer due at the very end of an advance fires too.
  timers.advance(100);
  EXPECT_EQ(fired.back(), (std::pair<std::string, std::int64_t>("late", 1500)));
  EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST(AsioTimerSeam, FiresOnTheLoopUnlessStoppedEvenWhenAlreadyDue) {
  asio::io_context context;
  AsioTimers timers(context.get_executor());
  std::vector<int> fired;
  timers.setTimer([&] { fired.push_back(1); }, 1);
  auto stopped = timers.setTimer([&] { fired.push_back(2); }, 1);
  timers.setTimer([&] { fired.push_back(3); }, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));  // both are due before the loop runs
  // The expiry has passed but the loop has not run the callback yet; stopping must still hold it
  // back.
  timers.clearTimer(stopped);
  context.run();
  EXPECT_THAT(fired, ::testing::ElementsAre(1, 3));
}

}  // namespace
}  // namespace zelk::client
