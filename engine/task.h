#pragma once
// Detached coroutines: work that nobody awaits.
//
// spawnDetached starts one on an executor. An exception it lets out is a fault, since the
// work decides its own failures: it is reported once on standard error with the work's name
// (the program keeps no other log). Being cancelled is not a failure and says nothing.
//
// A Task is one such coroutine that its owner can stop: stop(), a new start() and the
// destructor cancel it through its cancellation slot. Cancelled, it ends at its next wait;
// the work must not touch its owner once cancelled, which the sleep seam (sleep.h) ensures
// for its waits.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <exception>
#include <memory>
#include <string_view>

namespace zelk::engine {

void spawnDetached(const boost::asio::any_io_executor& executor, std::string_view name,
                   boost::asio::awaitable<void> work);

// Writes "zelk: <name> failed: <what>" to standard error, unless there is no error or the
// error is a cancellation.
void reportDetachedFailure(std::string_view name, std::exception_ptr error);

class Task {
 public:
  Task() = default;
  ~Task() { stop(); }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  void start(const boost::asio::any_io_executor& executor, std::string_view name,
             boost::asio::awaitable<void> work);
  void stop();
  bool running() const;

 private:
  struct Run;
  std::shared_ptr<Run> run_;
};

}  // namespace zelk::engine
