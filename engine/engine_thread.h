#pragma once

// The engine's own event thread, the same for every face: one io_context, run on one thread
// from start() until stop(). Everything of the engine (client, tracker, interface) runs
// there; the host's main thread and its workers reach it only by posting.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace zelk::engine {

class EngineThread {
 public:
  using FailureHandler = std::function<void(std::exception_ptr failure)>;

  EngineThread() = default;
  ~EngineThread() { stop(); }
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  boost::asio::io_context& context() { return context_; }
  boost::asio::any_io_executor executor() { return context_.get_executor(); }

  // Starts the engine thread, which keeps running while idle. An exception that escapes an
  // engine task ends the loop: `onFailure` is called with it on the engine thread, and the
  // engine stays stopped (tasks posted later are never run).
  void start(FailureHandler onFailure = nullptr);

  // Queues `task` to the engine thread; from any thread, also before start().
  template <class F>
  void post(F&& task) {
    boost::asio::post(context_, std::forward<F>(task));
  }

  // Runs `last` on the engine thread (where the engine's objects may be destroyed), then
  // ends the loop and waits for the thread; work still queued is dropped unrun. When the
  // engine thread has already ended, `last` runs on the caller. Call it from any thread but
  // the engine's; calling it again does nothing.
  void stop(std::function<void()> last = nullptr);

  bool onEngineThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  boost::asio::io_context context_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_{
      context_.get_executor()};
  std::thread thread_;
  bool stopped_ = false;
};

}  // namespace zelk::engine
