#pragma once
// The engine's own event thread: one io_context, run on one thread until stopped. Everything
// of the engine runs there; other threads reach it only by posting.

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <thread>
#include <utility>

namespace zelk::client {

class EventLoop {
 public:
  EventLoop() = default;
  ~EventLoop() { stop(); }
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  boost::asio::io_context& context() { return context_; }
  boost::asio::any_io_executor executor() { return context_.get_executor(); }

  // Starts the engine thread; it keeps running while idle until stop().
  void start() {
    thread_ = std::thread([this] { context_.run(); });
  }
  // Ends the loop and waits for the thread; work still queued is dropped.
  void stop() {
    guard_.reset();
    context_.stop();
    if (thread_.joinable()) thread_.join();
  }
  template <class F>
  void post(F&& task) {
    boost::asio::post(context_, std::forward<F>(task));
  }
  bool onEngineThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  boost::asio::io_context context_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_{
      context_.get_executor()};
  std::thread thread_;
};

}  // namespace zelk::client
