/*
 * Answers a host's platform calls from values the test sets and records them in a log. Most calls
 * pass through rejected(), which writes the log line and then looks for a rejection, so a refused
 * call is logged too but changes no state. The launch-at-login calls first wait in
 * rejectedWhenReleased() while the test holds them. One mutex covers the log, the hold and the
 * autostart flag; it is not recursive, so a method must not hold it when it calls rejected().
 */
#pragma once

// A scripted platform for tests of the typed seam: every member call is logged as one line
// ("storeToken abc"), each member gives what the test set (success by default), and the
// launch-at-login calls, which run on worker threads, wait while the test holds them.

#include <condition_variable>
#include <map>
#include <mutex>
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
  bool autostartOn = false;  // guarded by mutex

  // Holds every launch-at-login call until release().
  void hold() {
    std::lock_guard lock(mutex);
    held = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      held = false;
    }
    // Wakes all waiting workers, since several calls may be held at once. The mutex is already
    // free here, so a woken worker need not block on it again.
    released.notify_all();
  }
  // Returns a copy made under the mutex, so a test can compare it while workers still add lines.
  std::vector<std::string> logged() {
    std::lock_guard lock(mutex);
    return log;
  }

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
    // Reached only when no rejection is set: a refused clear leaves the old token in place.
    token.reset();
    return done();
  }
  bool wasAutostarted() override {
    std::lock_guard lock(mutex);
    // Logged directly because a plain bool has no way to carry a rejection; an entry for this name
    // in `rejections` has no effect.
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
    std::lock_guard lock(mutex);
    log.push_back("quitApp");
    quitAsked = true;
  }
  Outcome<> setWindowSize(int width, int height) override {
    return plain("setWindowSize " + std::to_string(width) + "x" + std::to_string(height));
  }
  Outcome<> showWindow() override { return plain("showWindow"); }
  Outcome<> focusWindow() override { return plain("focusWindow"); }
  Outcome<> hideWindow() override { return plain("hideWindow"); }
  Outcome<bool> autostartIsEnabled() override {
    // Takes and frees the mutex itself, so the lock for reading the flag comes after it.
    if (auto r = rejectedWhenReleased("autostartIsEnabled")) return *r;
    std::lock_guard lock(mutex);
    return autostartOn;
  }
  Outcome<> autostartEnable() override {
    if (auto r = rejectedWhenReleased("autostartEnable")) return *r;
    std::lock_guard lock(mutex);
    autostartOn = true;
    return done();
  }
  Outcome<> autostartDisable() override {
    if (auto r = rejectedWhenReleased("autostartDisable")) return *r;
    std::lock_guard lock(mutex);
    autostartOn = false;
    return done();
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
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;

  std::optional<Rejection> rejectedWhenReleased(const std::string& line) {
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return !held; });
    // rejected() locks the same mutex, so it must be free by now. A held call therefore gets its
    // log line only after release().
    lock.unlock();
    return rejected(line);
  }
  // Logs the call; the rejection set for its member name (the line's first word), if any.
  std::optional<Rejection> rejected(const std::string& line) {
    std::lock_guard lock(mutex);
    log.push_back(line);
    // For "storeToken abc" the key is "storeToken". A line without a space gives npos, and substr
    // then takes the whole line.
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
