#include "host/common/main_thread_channel.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "host/common/command_dispatcher.h"
#include "ui/host_bridge.h"

namespace zelk::host {
namespace json = boost::json;

// The one door from other threads into the engine. Answers and events may come after the
// channel has gone (a platform's worker finishing during the quit); the gate is closed
// first, so they are dropped instead of reaching a destroyed channel or loop. This small
// lock is the only one: everything behind the door runs on the engine thread alone.
struct MainThreadChannel::Gate {
  std::mutex mutex;
  bool open = true;
  MainThreadChannel* channel = nullptr;
  boost::asio::any_io_executor engine;

  void toEngine(std::shared_ptr<Gate> self, std::function<void(MainThreadChannel&)> task) {
    std::lock_guard lock(mutex);
    if (!open) return;
    boost::asio::post(engine, [self = std::move(self), task = std::move(task)] {
      MainThreadChannel* target;
      {
        std::lock_guard lock(self->mutex);
        if (!self->open) return;
        target = self->channel;
      }
      task(*target);
    });
  }
};

struct MainThreadChannel::Call {
  explicit Call(const boost::asio::any_io_executor& engine) : timer(engine) {}
  boost::asio::steady_timer timer;  // cancelled by the answer, or expiring at the limit
  std::optional<HostAnswer> answer;
};

struct MainThreadChannel::Listeners {
  std::map<std::uint64_t, std::pair<std::string, EventHandler>> byId;
  std::uint64_t next = 1;
};

namespace {

std::string limitText(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

MainThreadChannel::MainThreadChannel(boost::asio::any_io_executor engine, PostToMain postToMain,
                                     HostPlatform& platform, std::chrono::milliseconds timeLimit)
    : engine_(engine),
      postToMain_(std::move(postToMain)),
      platform_(platform),
      timeLimit_(timeLimit),
      gate_(std::make_shared<Gate>()),
      listeners_(std::make_shared<Listeners>()) {
  gate_->channel = this;
  gate_->engine = engine_;
}

MainThreadChannel::~MainThreadChannel() {
  std::lock_guard lock(gate_->mutex);
  gate_->open = false;
}

boost::asio::awaitable<json::value> MainThreadChannel::invoke(std::string name, json::object args) {
  auto call = std::make_shared<Call>(engine_);
  call->timer.expires_after(timeLimit_);
  const std::uint64_t id = nextCall_++;
  calls_.emplace(id, call);

  auto serve = [gate = gate_, &platform = platform_, id, name, args = std::move(args)] {
    auto answer = [gate, id](HostAnswer outcome) {
      gate->toEngine(gate, [id, outcome = std::move(outcome)](MainThreadChannel& channel) {
        channel.answered(id, outcome);
      });
    };
    // Platform code answers with values; should it throw all the same, the throw stops here,
    // on the main thread, and the engine sees a rejection.
    try {
      dispatchHostCall(platform, name, args, answer);
    } catch (const std::exception& failure) {
      answer(HostAnswer::rejection(name + ": " + failure.what()));
    } catch (...) {
      answer(HostAnswer::rejection(name + ": the host failed"));
    }
  };
  try {
    postToMain_(std::move(serve));
  } catch (const std::exception& failure) {
    answered(id, HostAnswer::rejection(name + ": " + failure.what()));
  }

  // (A call refused before it was posted has its answer already; nothing to wait for.)
  if (!call->answer)
    co_await call->timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  calls_.erase(id);
  if (!call->answer)
    throw ui::HostRejection(name + ": the host did not answer within " + limitText(timeLimit_));
  if (call->answer->rejected) throw ui::HostRejection(std::string(call->answer->value.as_string()));
  co_return std::move(call->answer->value);
}

void MainThreadChannel::answered(std::uint64_t id, HostAnswer answer) {
  auto found = calls_.find(id);
  if (found == calls_.end() || found->second->answer) return;  // late, or said twice
  found->second->answer = std::move(answer);
  found->second->timer.cancel();
}

std::function<void()> MainThreadChannel::listen(std::string event, EventHandler handler) {
  const std::uint64_t id = listeners_->next++;
  listeners_->byId.emplace(id, std::pair{std::move(event), std::move(handler)});
  return [weak = std::weak_ptr<Listeners>(listeners_), id] {
    if (auto listeners = weak.lock()) listeners->byId.erase(id);
  };
}

void MainThreadChannel::emit(std::string event, json::value payload) {
  gate_->toEngine(
      gate_, [event = std::move(event), payload = std::move(payload)](MainThreadChannel& channel) {
        // A listener removed by an earlier one while they are being told is not called.
        std::vector<std::uint64_t> ids;
        for (const auto& [id, listener] : channel.listeners_->byId)
          if (listener.first == event) ids.push_back(id);
        for (auto id : ids) {
          auto found = channel.listeners_->byId.find(id);
          if (found == channel.listeners_->byId.end()) continue;
          EventHandler handler = found->second.second;
          handler(payload);
        }
      });
}

}  // namespace zelk::host
