#pragma once

// The engine's HostChannel for every desktop face, with nothing of a platform in it. Each
// call is posted to the host's main thread, served there by the shared dispatcher over the
// platform's HostPlatform, and its answer posted back, so the calling coroutine resumes on
// the engine thread. A platform supplies only "post to main".
//
// Every call has a time limit: a host call that has not answered by then ends as a
// rejection ("<name>: the host did not answer within N s"), its late answer is dropped, and
// the calls after it (the controller runs window and tray calls one after another) go on.
// The calls themselves are never held back: each is posted as soon as it is made.
//
// Events go the other way: emit() from the main thread (or any other) reaches the engine
// thread's listeners of that name, in the order emitted.

#include <boost/asio/any_io_executor.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/common/host_platform.h"
#include "host/common/outcome.h"
#include "ui/host_channel.h"

namespace zelk::host {

class MainThreadChannel final : public ui::HostChannel {
 public:
  // Runs `task` on the host's main thread, in order; callable from any thread. It only
  // queues (g_main_context_invoke_full, PostMessage), never waits for the main thread: the
  // main thread may itself be waiting for the engine to stop. A task posted after the main
  // loop has ended may be dropped.
  using PostToMain = std::function<void(std::function<void()> task)>;

  static constexpr std::chrono::milliseconds defaultTimeLimit{20'000};

  // Made and destroyed on the engine thread (or while it is not running). The platform must
  // outlive the channel and every task posted to main.
  MainThreadChannel(boost::asio::any_io_executor engine, PostToMain postToMain,
                    HostPlatform& platform, std::chrono::milliseconds timeLimit = defaultTimeLimit);
  ~MainThreadChannel() override;

  // On the engine thread. Resumes there with the host's value, or throws ui::HostRejection
  // with its text (or the time limit's).
  boost::asio::awaitable<boost::json::value> invoke(std::string name,
                                                    boost::json::object args) override;
  std::function<void()> listen(std::string event, EventHandler handler) override;

  // From any thread: queues the event to the engine thread's current listeners.
  void emit(std::string event, boost::json::value payload);

 private:
  struct Gate;
  struct Call;
  struct Listeners;

  void answered(std::uint64_t id, HostAnswer answer);

  boost::asio::any_io_executor engine_;
  PostToMain postToMain_;
  HostPlatform& platform_;
  std::chrono::milliseconds timeLimit_;
  std::shared_ptr<Gate> gate_;
  std::map<std::uint64_t, std::shared_ptr<Call>> calls_;  // engine thread only
  std::uint64_t nextCall_ = 1;
  std::shared_ptr<Listeners> listeners_;
};

}  // namespace zelk::host
