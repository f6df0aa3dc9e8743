// The engine's foundations: the shared operation, detached tasks and the clock, id and sleep
// seams.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include <regex>
#include <set>
#include <thread>

#include "engine/shared_operation.h"
#include "engine/sleep.h"
#include "engine/task.h"
#include "engine/testing/fake_time.h"
#include "engine/uuid.h"

namespace zelk::engine {
namespace {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

// An operation that finishes only when the test opens its gate.
struct Gate {
  // An expiry at time_point::max() never arrives, so a wait ends only by timer.cancel() or by
  // cancelling the waiting coroutine.
  explicit Gate(asio::io_context& context)
      : timer(context, asio::steady_timer::time_point::max()) {}
  asio::awaitable<void> wait() {
    boost::system::error_code ignored;
    // redirect_error turns the operation_aborted of a cancel into a plain return. A cancel wakes
    // only waits already begun and is not remembered, so a test must settle() before it opens the
    // gate; the same gate can then be used again.
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  asio::steady_timer timer;
};

class SharedOperationTest : public ::testing::Test {
 protected:
  // Runs the loop until nothing is ready; the gate keeps started operations waiting.
  void settle() {
    // A context that has run out of work counts as stopped, and poll() would return at once
    // without this restart().
    context.restart();
    context.poll();
  }
  template <class T>
  std::future<T> spawn(asio::awaitable<T> coroutine) {
    // This only queues the coroutine. The loop runs on the test's own thread, so get() before the
    // coroutine has finished would block forever.
    return asio::co_spawn(context, std::move(coroutine), asio::use_future);
  }

  // Declared before the gate, whose timer is built on this context and must be destroyed first.
  asio::io_context context;
  Gate gate{context};
  SharedOperation<int> shared;
  int starts = 0;
};

TEST_F(SharedOperationTest, CallersWhileInFlightShareOneRunAndItsValueThenTheSlotFrees) {
  auto operation = [this]() -> asio::awaitable<int> {
    // The run's number is taken before the wait, so the result tells the runs apart: 10 for the
    // first, 20 for the second.
    int run = ++starts;
    co_await gate.wait();
    co_return run * 10;
  };
  auto first = spawn(shared.run(operation));
  auto second = spawn(shared.run(operation));
  settle();
  EXPECT_TRUE(shared.inFlight());
  // The first two callers were queued before the loop ran; this one arrives while the operation is
  // already waiting at the gate.
  auto third = spawn(shared.run(operation));
  settle();
  // One settle() is enough after this: the operation completes, its completion handler cancels the
  // shared timer, and the three waiters become ready in the same poll.
  gate.timer.cancel();
  settle();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(first.get(), 10);
  EXPECT_EQ(second.get(), 10);
  EXPECT_EQ(third.get(), 10);
  EXPECT_FALSE(shared.inFlight());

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
  // Both callers got the failure of a single run, not of one run each.
  EXPECT_EQ(starts, 1);
}

TEST_F(SharedOperationTest, AnOperationThatCompletesAtOnceStillGivesItsValue) {
  // The operation never waits, so it may be complete before run() gets to its own wait. run() has
  // to check finished() first, because the wake-up reaches only waits already begun.
  auto instant = [this]() -> asio::awaitable<int> { co_return ++starts; };
  auto one = spawn(shared.run(instant));
  settle();
  EXPECT_EQ(one.get(), 1);
  EXPECT_FALSE(shared.inFlight());
}

TEST_F(SharedOperationTest, ACancelledStarterLeavesTheOperationRunningForTheOthers) {
  // The void form has no value to hand out, so a stored monostate marks it as finished.
  SharedOperation<void> flush;
  bool finished = false;
  auto operation = [&]() -> asio::awaitable<void> {
    co_await gate.wait();
    finished = true;
  };
  // The starter races the operation against a timer that wins, which cancels its wait.
  asio::steady_timer soon(context, std::chrono::milliseconds(1));
  auto race = [&]() -> asio::awaitable<void> {
    // The || operator cancels the side that loses. The gate is shut, so the timer wins after 1 ms,
    // the wait in run() ends with operation_aborted, and race() itself still returns normally.
    co_await (flush.run(operation) || soon.async_wait(asio::use_awaitable));
  };
  auto starter = spawn(race());
  auto joiner = spawn(flush.run(operation));
  // Real time has to pass for the 1 ms timer, which poll() would not wait for. The gate is still
  // shut when the 50 ms are over.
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
  // The 4 that opens the third group is the version digit, and one of 8, 9, a or b opens the
  // fourth as the variant.
  const std::regex canonical("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id = randomUuid();
    EXPECT_TRUE(std::regex_match(id, canonical)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

// Sleeps `ms` under `name` into `log`, with the clock's time at waking.
asio::awaitable<void> sleepAndLog(Sleep sleep, testing::FakeClock& clock,
                                  std::vector<std::pair<std::string, std::int64_t>>& log,
                                  std::string name, std::int64_t ms) {
  // The sleeper and the name are taken by value, since the coroutine outlives the call that made
  // it; the clock and the log are references and must outlive the coroutine. A cancelled sleep
  // throws here, so nothing is logged.
  co_await sleep(std::chrono::milliseconds(ms));
  log.emplace_back(name, clock.now());
}

TEST(FakeSleepSeam, SleepersWakeInDueOrderAtTheirOwnTimeAndCanBeStopped) {
  asio::io_context context;
  auto settle = [&] {
    context.restart();
    context.poll();
  };
  testing::FakeClock clock(1000);
  // settle runs after each wake, so a sleep begun by the woken coroutine is registered before
  // advance() looks for the next one due.
  testing::FakeSleep sleep(clock, settle);
  std::vector<std::pair<std::string, std::int64_t>> woke;
  Task late, stopped, early;
  late.start(context.get_executor(), "late",
             sleepAndLog(sleep.sleeper(), clock, woke, "late", 500));
  stopped.start(context.get_executor(), "stopped",
                sleepAndLog(sleep.sleeper(), clock, woke, "stopped", 100));
  // A named local, because the coroutine reads its captures through the lambda object, which must
  // still exist when it resumes.
  auto sleepTwice = [&]() -> asio::awaitable<void> {
    co_await sleepAndLog(sleep.sleeper(), clock, woke, "early", 200);
    co_await sleepAndLog(sleep.sleeper(), clock, woke, "chained", 50);
  };
  early.start(context.get_executor(), "early", sleepTwice());
  settle();
  EXPECT_THAT(sleep.pendingDelays(), ::testing::ElementsAre(500, 100, 200));
  stopped.stop();
  // Goes from 1000 to 1400. The stopped sleeper, due at 1100, has not run on since stop(), so it
  // is woken too and must end at throwIfCancelled() instead of logging. "early" wakes at 1200 and
  // sleeps 50 more, to 1250; "late" is due at 1500 and stays asleep.
  sleep.advance(400);
  EXPECT_THAT(woke, ::testing::ElementsAre(::testing::Pair("early", 1200),
                                           ::testing::Pair("chained", 1250)));
  EXPECT_EQ(clock.now(), 1400);
  EXPECT_FALSE(stopped.running());
  // Ends exactly at 1500, and a sleeper due at the end of the step is woken as well.
  sleep.advance(100);
  EXPECT_EQ(woke.back(), (std::pair<std::string, std::int64_t>("late", 1500)));
  EXPECT_EQ(sleep.pendingCount(), 0u);
  EXPECT_FALSE(late.running());
}

TEST(SteadySleepSeam, WakesOnTheLoopUnlessStoppedEvenWhenAlreadyDue) {
  asio::io_context context;
  std::vector<int> woke;
  auto sleepThenLog = [&](int n, int ms) -> asio::awaitable<void> {
    co_await steadySleep(std::chrono::milliseconds(ms));
    woke.push_back(n);
  };
  Task first, stopped, last;
  // Waits long enough that a stalled machine (the suite runs under Wine too) does not let the
  // first two run out while the loop is still starting them.
  first.start(context.get_executor(), "first", sleepThenLog(1, 100));
  stopped.start(context.get_executor(), "stopped", sleepThenLog(2, 100));
  last.start(context.get_executor(), "last", sleepThenLog(3, 200));
  context.poll();                                               // every sleeper is waiting
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // both are due before the loop runs
  // The timer has run out but the coroutine has not resumed yet, so the stop must still keep 2 out
  // of the log.
  stopped.stop();
  context.run();
  EXPECT_THAT(woke, ::testing::ElementsAre(1, 3));
}

TEST(DetachedWork, AFailureIsReportedOnceWithItsNameAndACancellationNotAtAll) {
  asio::io_context context;
  ::testing::internal::CaptureStderr();
  // This lambda captures nothing, so its coroutine does not depend on the temporary it was called
  // on.
  spawnDetached(context.get_executor(), "the test's work", []() -> asio::awaitable<void> {
    co_await throwIfCancelled();  // a coroutine, so the throw comes when it runs
    throw std::runtime_error("disk on fire");
  }());
  Task cancelled;
  cancelled.start(context.get_executor(), "the sleeper",
                  steadySleep(std::chrono::milliseconds(60'000)));
  // Runs the failing work to its end and brings the sleeper to its wait. That pending wait keeps
  // the context from stopping, so run() needs no restart() and, after the stop, returns without
  // waiting out the minute.
  context.poll();
  cancelled.stop();
  context.run();
  // Comparing the whole text also shows that the failure was written once and the cancelled
  // sleeper wrote nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zelk: the test's work failed: disk on fire\n");
}

}  // namespace
}  // namespace zelk::engine
