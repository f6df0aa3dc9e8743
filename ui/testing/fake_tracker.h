#pragma once

// A scripted tracker for controller tests: its state and projected day are set by the test,
// every operation is recorded by name, and operations can be held until the test lets them
// finish or made to fail.
//
// The test edits `next` and hands it out with publish() (before mounting) or changed(); like
// the tracker's, a state once handed out is never modified.

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/errors.h"
#include "tracker/local_store.h"
#include "ui/tracker_port.h"

namespace zelk::ui::testing {

class FakeTracker final : public TrackerPort {
 public:
  tracker::TrackerState next;
  tracker::DayView day;
  std::vector<std::string> calls;  // "signIn a@b.c", "start", "start confirm", "flush", ...
  std::vector<core::Session> week;
  // Operations named here throw this text.
  std::map<std::string, std::string> failures;
  mutable int views = 0;  // how often the day was projected: once per render

  std::shared_ptr<const tracker::TrackerState> state() const override { return state_; }
  tracker::DayView view() const override {
    ++views;
    return day;
  }
  std::function<void()> subscribe(std::function<void()> listener) override {
    const int id = next_++;
    listeners_[id] = std::move(listener);
    return [this, id] { listeners_.erase(id); };
  }
  // `next` becomes the state.
  void publish() { state_ = std::make_shared<const tracker::TrackerState>(next); }
  // Publishes and tells the listeners, as each change of the tracker does.
  void changed() {
    publish();
    auto current = listeners_;
    for (auto& [id, listener] : current) listener();
  }
  std::size_t listenerCount() const { return listeners_.size(); }

  // Holds every later operation at its first wait until release().
  void hold() { held_ = true; }
  void release() {
    held_ = false;
    for (auto& gate : gates_) gate->cancel();
    gates_.clear();
  }
  // Lets only the earliest operation still held finish; later ones stay held.
  void releaseOldest() {
    if (gates_.empty()) return;
    gates_.front()->cancel();
    gates_.erase(gates_.begin());
  }

  boost::asio::awaitable<void> signIn(std::string email, std::string password) override {
    co_await op("signIn " + email + " " + password);
  }
  boost::asio::awaitable<void> signOut() override { co_await op("signOut"); }
  boost::asio::awaitable<std::vector<core::Session>> loadWeek() override {
    co_await op("loadWeek");
    co_return week;
  }
  boost::asio::awaitable<void> start(bool confirm) override {
    co_await op(confirm ? "start confirm" : "start");
  }
  boost::asio::awaitable<void> takeBreak() override { co_await op("takeBreak"); }
  boost::asio::awaitable<void> resume() override { co_await op("resume"); }
  boost::asio::awaitable<void> end() override { co_await op("end"); }
  boost::asio::awaitable<void> flush() override { co_await op("flush"); }
  boost::asio::awaitable<void> heartbeat() override { co_await op("heartbeat"); }
  boost::asio::awaitable<void> keepServerSession() override { co_await op("keepServerSession"); }
  boost::asio::awaitable<void> askManagerToReview() override { co_await op("askManagerToReview"); }
  boost::asio::awaitable<void> acknowledgeRefused() override { co_await op("acknowledgeRefused"); }
  boost::asio::awaitable<void> recordRefusedAsSession() override {
    co_await op("recordRefusedAsSession");
  }
  // Recorded as "punchPast <answer id> break@<ms> resume@<ms>".
  boost::asio::awaitable<void> punchPast(std::vector<core::PastPunch> punches,
                                         std::string answerId) override {
    std::string call = "punchPast " + answerId;
    for (const auto& punch : punches)
      call += " " + std::string(core::toString(punch.action)) + "@" + std::to_string(punch.atMs);
    co_await op(std::move(call));
  }
  void notifyOnline() override { calls.push_back("notifyOnline"); }

  int count(const std::string& name) const {
    int n = 0;
    for (const auto& call : calls) n += call == name;
    return n;
  }

 private:
  boost::asio::awaitable<void> op(std::string name) {
    calls.push_back(name);
    if (held_) {
      auto gate = std::make_shared<boost::asio::steady_timer>(
          co_await boost::asio::this_coro::executor, boost::asio::steady_timer::time_point::max());
      gates_.push_back(gate);
      boost::system::error_code ignored;
      co_await gate->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
    }
    const std::string key = name.substr(0, name.find(' '));
    auto it = failures.find(key);
    if (it == failures.end()) co_return;
    // A punch fails only when it cannot be saved.
    if (key == "start" || key == "takeBreak" || key == "resume" || key == "end")
      throw tracker::LocalStoreError(it->second);
    // Failures the flows decide on, in the words the test gave; "fault: ..." is none of them.
    if (it->second.starts_with("fault: ")) throw std::logic_error(it->second.substr(7));
    if (it->second == client::NetworkError::text) throw client::NetworkError("the test's");
    throw client::ParseError(it->second);
  }

  std::shared_ptr<const tracker::TrackerState> state_ =
      std::make_shared<const tracker::TrackerState>();
  std::map<int, std::function<void()>> listeners_;
  int next_ = 1;
  bool held_ = false;
  std::vector<std::shared_ptr<boost::asio::steady_timer>> gates_;
};

}  // namespace zelk::ui::testing
