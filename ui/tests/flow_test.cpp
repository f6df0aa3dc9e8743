#include "ui/flow.h"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "engine/sleep.h"
#include "engine/task.h"

namespace zelk::ui {
namespace {

namespace asio = boost::asio;

// A flow cancelled while the tracker works must not cut that work off: only the flow's own
// follow-up is dropped.
TEST(ToTheEnd, TheCallersCancellationDoesNotReachTheWork) {
  asio::io_context context;
  asio::steady_timer gate(context, asio::steady_timer::time_point::max());
  bool workDone = false;
  bool callerWentOn = false;
  auto work = [&]() -> asio::awaitable<int> {
    // A wait that a cancellation would end at once.
    co_await gate.async_wait(asio::as_tuple(asio::use_awaitable));
    workDone = true;
    co_return 7;
  };
  auto caller = [&]() -> asio::awaitable<void> {
    EXPECT_EQ(co_await uncancellable(work()), 7);
    co_await engine::throwIfCancelled();
    callerWentOn = true;
  };

  engine::Task task;
  task.start(context.get_executor(), "the caller", caller());
  context.poll();
  task.stop();
  context.restart();
  context.poll();
  EXPECT_FALSE(workDone) << "the cancellation reached the work";
  gate.cancel();
  context.restart();
  context.poll();
  EXPECT_TRUE(workDone);
  EXPECT_FALSE(callerWentOn);
}

}  // namespace
}  // namespace zelk::ui
