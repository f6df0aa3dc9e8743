#pragma once

// A scripted platform for tests of the dispatcher and the host channel: every member call is
// logged as one line ("storeToken abc"), each member gives what the test set (success by
// default), and the launch-at-login replies are held until the test releases them.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/common/host_platform.h"

namespace zelk::host::testing {

class FakeHostPlatform : public HostPlatform {
 public:
  std::vector<std::string> log;
  std::optional<std::string> token;
  bool autostarted = false;
  bool quitAsked = false;
  std::vector<ui::TrayItem> trayItems;
  // Member name -> the rejection it answers with.
  std::map<std::string, std::string> rejections;
  // Launch-at-login replies waiting for the test.
  std::vector<Reply<bool>> pendingQueries;
  std::vector<Reply<>> pendingChanges;

  Outcome<std::optional<std::string>> getToken() override {
    if (auto r = rejected("getToken")) return *r;
    return token;
  }
  Outcome<> storeToken(const std::string& value) override {
    if (auto r = rejected("storeToken " + value)) return *r;
    token = value;
    return done();
  }
  Outcome<> clearToken() override {
    if (auto r = rejected("clearToken")) return *r;
    token.reset();
    return done();
  }
  bool wasAutostarted() override {
    log.push_back("wasAutostarted");
    return autostarted;
  }
  Outcome<> positionNearTray() override { return plain("positionNearTray"); }
  Outcome<> setTrayState(const std::vector<ui::TrayItem>& items,
                         const std::string& tooltip) override {
    if (auto r = rejected("setTrayState " + std::to_string(items.size()) + " " + tooltip))
      return *r;
    trayItems = items;
    return done();
  }
  void quitApp() override {
    log.push_back("quitApp");
    quitAsked = true;
  }
  Outcome<> setWindowSize(int width, int height) override {
    return plain("setWindowSize " + std::to_string(width) + "x" + std::to_string(height));
  }
  Outcome<> showWindow() override { return plain("showWindow"); }
  Outcome<> focusWindow() override { return plain("focusWindow"); }
  Outcome<> hideWindow() override { return plain("hideWindow"); }
  void autostartIsEnabled(Reply<bool> reply) override {
    log.push_back("autostartIsEnabled");
    pendingQueries.push_back(std::move(reply));
  }
  void autostartEnable(Reply<> reply) override {
    log.push_back("autostartEnable");
    pendingChanges.push_back(std::move(reply));
  }
  void autostartDisable(Reply<> reply) override {
    log.push_back("autostartDisable");
    pendingChanges.push_back(std::move(reply));
  }
  Outcome<bool> notificationPermissionGranted() override {
    if (auto r = rejected("notificationPermissionGranted")) return *r;
    return true;
  }
  Outcome<std::string> requestNotificationPermission() override {
    if (auto r = rejected("requestNotificationPermission")) return *r;
    return std::string("granted");
  }
  Outcome<> showNotification(const std::string& title, const std::string& body) override {
    return plain("showNotification " + title + " / " + body);
  }
  Outcome<> openUrl(const std::string& url) override { return plain("openUrl " + url); }

 private:
  // Logs the call; the rejection set for its member name (the line's first word), if any.
  std::optional<Rejection> rejected(const std::string& line) {
    log.push_back(line);
    auto it = rejections.find(line.substr(0, line.find(' ')));
    if (it == rejections.end()) return std::nullopt;
    return Rejection{it->second};
  }
  Outcome<> plain(const std::string& line) {
    if (auto r = rejected(line)) return *r;
    return done();
  }
};

}  // namespace zelk::host::testing
