#pragma once

// A host bridge for controller tests that records what it was asked, in order, as short
// texts ("showWindow 380x680", "setTray Working · 00:00:00", "hideWindow", ...).

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/testing/fake_token_store.h"
#include "ui/host_bridge.h"

namespace zelk::ui::testing {

class RecordingBridge final : public HostBridge {
 public:
  std::vector<std::string> calls;
  // The items of each setTray call, in step with the "setTray" texts in calls, which carry only
  // the tooltip: trays[1] belongs to the second such text.
  std::vector<std::vector<TrayItem>> trays;
  bool autostarted = false;
  bool autostartOn = false;
  bool failAutostartQuery = false;
  bool failAutostartSet = false;
  bool canHide = true;  // false: like the browser face, no tray to come back from
  // When set, the launch-at-login question reads its answer at once but delivers it only
  // once this timer is cancelled (a host answering from a worker thread).
  boost::asio::steady_timer* autostartAnswerGate = nullptr;
  std::shared_ptr<client::testing::FakeTokenStore> tokenStore =
      std::make_shared<client::testing::FakeTokenStore>();

  std::shared_ptr<client::TokenStore> tokens() override { return tokenStore; }
  boost::asio::awaitable<bool> wasAutostarted() override {
    calls.push_back("wasAutostarted");
    co_return autostarted;
  }
  boost::asio::awaitable<void> showWindow(WindowSize size) override {
    calls.push_back("showWindow " + std::to_string(size.width) + "x" + std::to_string(size.height));
    co_return;
  }
  bool canHideWindow() const override { return canHide; }
  boost::asio::awaitable<void> hideWindow() override {
    calls.push_back("hideWindow");
    co_return;
  }
  boost::asio::awaitable<void> setTray(std::vector<TrayItem> items, std::string tooltip) override {
    calls.push_back("setTray " + tooltip);
    trays.push_back(std::move(items));
    co_return;
  }
  boost::asio::awaitable<void> notify(std::string title, std::string body) override {
    calls.push_back("notify " + title + " / " + body);
    co_return;
  }
  boost::asio::awaitable<void> openUrl(std::string url) override {
    calls.push_back("openUrl " + url);
    co_return;
  }
  Autostart& autostart() override { return autostart_; }
  boost::asio::awaitable<void> quit() override {
    calls.push_back("quit");
    co_return;
  }

  // Calls whose text starts with prefix.
  std::vector<std::string> callsOf(const std::string& prefix) const {
    std::vector<std::string> out;
    // rfind from position 0 can match only at the start: "autostart" finds "autostart.isEnabled"
    // and "autostart.set on", but "set" finds neither. An empty prefix returns the whole list.
    for (const auto& call : calls)
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    return out;
  }

 private:
  class Switch final : public Autostart {
   public:
    explicit Switch(RecordingBridge& owner) : owner_(owner) {}
    boost::asio::awaitable<bool> isEnabled() override {
      // Recorded before the failure check, so a rejected query still shows in calls.
      owner_.calls.push_back("autostart.isEnabled");
      if (owner_.failAutostartQuery) throw HostRejection("launch-at-login query failed");
      // Taken before the wait, so a set() that runs meanwhile does not alter it: with autostartOn
      // false at the question and set to true during the wait, the answer is still false. This
      // lets a test deliver an outdated answer.
      const bool answer = owner_.autostartOn;
      // as_tuple hands the cancellation over as a result instead of an exception; without it,
      // cancelling the gate would make the query throw rather than answer.
      if (owner_.autostartAnswerGate)
        co_await owner_.autostartAnswerGate->async_wait(
            boost::asio::as_tuple(boost::asio::use_awaitable));
      co_return answer;
    }
    boost::asio::awaitable<void> set(bool on) override {
      owner_.calls.push_back(on ? "autostart.set on" : "autostart.set off");
      // A refused set leaves autostartOn as it was, so a later query still reports the old state.
      if (owner_.failAutostartSet) throw HostRejection("access denied");
      owner_.autostartOn = on;
      co_return;
    }

   private:
    RecordingBridge& owner_;
  };

  Switch autostart_{*this};
};

}  // namespace zelk::ui::testing
