#pragma once

// A scripted native host for tests of the desktop bridge: every call is recorded, each
// command answers what the test set for it (null by default) or rejects with a text, and
// emit() pushes an event to the subscribers.

#include <boost/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/host_bridge.h"
#include "ui/host_channel.h"

namespace zelk::ui::testing {

class FakeHostChannel final : public HostChannel {
 public:
  struct Call {
    std::string name;
    boost::json::object args;
  };

  void answer(std::string name, boost::json::value value) {
    rejections_.erase(name);
    answers_[std::move(name)] = std::move(value);
  }
  void reject(const std::string& name, std::string text) { rejections_[name] = std::move(text); }

  boost::asio::awaitable<boost::json::value> invoke(std::string name,
                                                    boost::json::object args) override {
    calls.push_back({name, args});
    if (auto it = rejections_.find(name); it != rejections_.end()) throw HostRejection(it->second);
    if (auto it = answers_.find(name); it != answers_.end()) co_return it->second;
    // Unscripted, the token commands behave like the host's vault.
    if (name == host_command::storeToken) vault = args.at("value");
    if (name == host_command::clearToken) vault = nullptr;
    if (name == host_command::getToken) co_return vault;
    co_return nullptr;
  }

  std::function<void()> listen(std::string event, EventHandler handler) override {
    const int id = next_++;
    listeners_[id] = {std::move(event), std::move(handler)};
    return [this, id] { listeners_.erase(id); };
  }

  void emit(const std::string& event, const boost::json::value& payload) {
    auto current = listeners_;
    for (auto& [id, listener] : current)
      if (listener.first == event) listener.second(payload);
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.name);
    return out;
  }
  std::size_t listenerCount() const { return listeners_.size(); }

  std::vector<Call> calls;
  boost::json::value vault;  // what store_token last kept; null when nothing is

 private:
  std::map<std::string, boost::json::value> answers_;
  std::map<std::string, std::string> rejections_;
  std::map<int, std::pair<std::string, EventHandler>> listeners_;
  int next_ = 1;
};

}  // namespace zelk::ui::testing
