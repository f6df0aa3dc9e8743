#pragma once

// The engine's typed door to the host's main thread, the same for every desktop face.
//
//   co_await mainThread.onMain("set_tray_state", [&] { return platform.setTrayState(items, tip); })
//
// posts the work to the main thread, runs it there to completion and resumes the calling
// coroutine on the engine thread with the Outcome's value, or throws ui::HostRejection with
// its text (one line). onWorker does the same on a thread of its own, for the platform calls
// that may block (launch at login reads and writes files or the registry).
//
// Every call has a time limit: one that has not answered by then ends as a rejection
// ("<name>: the host did not answer within 20 s"), its late answer is dropped, and the calls
// after it go on. Work that throws anyway ends as a rejection with the thrown text, on the
// thread it ran on, so no exception crosses from a platform into the engine.
//
// The host tells the engine what happened through toEngine(), from any thread. Everything
// coming back (answers, events) passes one door, closed when this object goes (on the engine
// thread, before its loop is destroyed): later answers and events are dropped there instead
// of reaching a destroyed loop.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "host/common/outcome.h"
#include "ui/host_bridge.h"

namespace zelk::host {

class MainThread {
  template <class Work>
  using ValueOf = typename std::invoke_result_t<Work&>::value_type;

 public:
  // Runs `task` on the host's main thread, in order; callable from any thread. It only
  // queues (g_idle_add, PostMessage), never waits for the main thread: the main thread may
  // itself be waiting for the engine to stop. A task posted after the loop has ended may be
  // dropped.
  using PostToMain = std::function<void(std::function<void()> task)>;

  static constexpr std::chrono::milliseconds defaultTimeLimit{20'000};

  // Made and destroyed on the engine thread (or while it is not running). The destructor
  // closes the door, then waits a few seconds at most for the workers still running.
  MainThread(boost::asio::any_io_executor engine, PostToMain postToMain,
             std::chrono::milliseconds timeLimit = defaultTimeLimit);
  ~MainThread();
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  // On the engine thread; `work` returns an Outcome<T>, the call's value is the T.
  template <class Work>
  auto onMain(std::string_view name, Work work) -> boost::asio::awaitable<ValueOf<Work>> {
    return call<ValueOf<Work>>(std::string(name), std::move(work), Where::main);
  }
  template <class Work>
  auto onWorker(std::string_view name, Work work) -> boost::asio::awaitable<ValueOf<Work>> {
    return call<ValueOf<Work>>(std::string(name), std::move(work), Where::worker);
  }

  // From any thread: runs `task` on the engine thread, unless the door has closed.
  void toEngine(std::function<void()> task) const;

 private:
  enum class Where { main, worker };

  // What travels between the threads for one call. It holds no Asio object, so it may be
  // released on any thread; the timer it points to lives in the waiting coroutine.
  template <class T>
  struct Slot {
    std::optional<Outcome<T>> answer;
    boost::asio::steady_timer* waiting = nullptr;  // engine thread only
  };

  struct Door;

  template <class T, class Work>
  static Outcome<T> runGuarded(const std::string& name, Work& work) {
    try {
      return work();
    } catch (const std::exception& failure) {
      return Rejection{name + ": " + failure.what()};
    } catch (...) {
      return Rejection{name + ": the host failed"};
    }
  }

  template <class T, class Work>
  boost::asio::awaitable<T> call(std::string name, Work work, Where where) {
    auto slot = std::make_shared<Slot<T>>();
    boost::asio::steady_timer timer(engine_, timeLimit_);
    slot->waiting = &timer;
    auto serve = [self = door(), slot, name, work = std::move(work)]() mutable {
      Outcome<T> outcome = runGuarded<T>(name, work);
      toEngine(self, [slot, outcome = std::move(outcome)]() mutable {
        if (!slot->waiting || slot->answer) return;  // late, or the caller has gone
        slot->answer.emplace(std::move(outcome));
        slot->waiting->cancel();
      });
    };
    try {
      if (where == Where::worker)
        startWorker(door_, std::move(serve));
      else
        postToMain_(std::move(serve));
    } catch (const std::exception& failure) {
      slot->answer.emplace(Rejection{name + ": " + failure.what()});
    }
    if (!slot->answer) co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    slot->waiting = nullptr;
    if (!slot->answer) throw ui::HostRejection(name + ": " + unansweredText());
    if (!slot->answer->ok()) throw ui::HostRejection(oneLine(slot->answer->rejection()));
    co_return std::move(*slot->answer).take();
  }

  std::shared_ptr<Door> door() const { return door_; }
  static void toEngine(const std::shared_ptr<Door>& door, std::function<void()> task);
  // A detached thread that the destructor waits for, so that no worker is left running in
  // a platform that is about to go.
  static void startWorker(const std::shared_ptr<Door>& door, std::function<void()> work);
  std::string unansweredText() const;

  boost::asio::any_io_executor engine_;
  PostToMain postToMain_;
  std::chrono::milliseconds timeLimit_;
  std::shared_ptr<Door> door_;
};

}  // namespace zelk::host
