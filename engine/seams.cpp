#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <chrono>
#include <iostream>
#include <string>

#include "engine/clock.h"
#include "engine/sleep.h"
#include "engine/task.h"
#include "engine/uuid.h"

namespace zelk::engine {
namespace asio = boost::asio;

std::int64_t systemNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string randomUuid() {
  // One generator per thread: seeding reads the system's entropy, and the generator is not
  // safe to share between threads.
  thread_local boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

bool isUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (dash ? c != '-' : !hex) return false;
  }
  return true;
}

asio::awaitable<void> throwIfCancelled() {
  asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none)
    throw boost::system::system_error(asio::error::operation_aborted);
}

asio::awaitable<void> steadySleep(std::chrono::milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
  // A wait that ran out with its completion queued is not cancelled any more; the coroutine is.
  co_await throwIfCancelled();
}

void reportDetachedFailure(std::string_view name, std::exception_ptr error) {
  if (!error) return;
  std::string what;
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& failure) {
    if (failure.code() == asio::error::operation_aborted) return;
    what = failure.what();
  } catch (const std::exception& failure) {
    what = failure.what();
  } catch (...) {
    what = "an exception that is not a std::exception";
  }
  std::cerr << "zelk: " << name << " failed: " << what << std::endl;
}

void spawnDetached(const asio::any_io_executor& executor, std::string_view name,
                   asio::awaitable<void> work) {
  asio::co_spawn(executor, std::move(work), [name = std::string(name)](std::exception_ptr error) {
    reportDetachedFailure(name, error);
  });
}

struct Task::Run {
  asio::cancellation_signal signal;
  bool over = false;  // the coroutine's completion is gone: invoked, or dropped with its loop
};

void Task::start(const asio::any_io_executor& executor, std::string_view name,
                 asio::awaitable<void> work) {
  stop();
  auto run = std::make_shared<Run>();
  run_ = run;
  // The completion holds the signal its slot belongs to, and marks the run over when it goes,
  // so a stop after that (or after the executor's loop was destroyed) signals nobody.
  std::shared_ptr<void> marksOver(nullptr, [run](void*) { run->over = true; });
  asio::co_spawn(
      executor, std::move(work),
      asio::bind_cancellation_slot(
          run->signal.slot(), [run, marksOver, name = std::string(name)](std::exception_ptr error) {
            reportDetachedFailure(name, error);
          }));
}

void Task::stop() {
  if (!run_) return;
  auto run = std::move(run_);
  if (!run->over) run->signal.emit(asio::cancellation_type::terminal);
}

bool Task::running() const {
  return run_ && !run_->over;
}

}  // namespace zelk::engine
