#pragma once

// Notices the user leaving this PC and coming back, from what the desktop offers:
//   - logind on the system bus: PrepareForSleep and PrepareForShutdown (with a delay lock held
//     until the instant is saved), and the session's Lock, Unlock and LockedHint;
//   - the session's screen saver (org.freedesktop.ScreenSaver, GNOME's org.gnome.ScreenSaver)
//     and its ActiveChanged;
//   - the time since the last input, from the X server's screen-saver extension;
//   - a wall clock that is set, from a timer the kernel cancels when that happens.
// A desktop that lacks one of them (no logind, no screen saver on the bus, Wayland without
// XWayland) gives the rest; `sources()` says which answered.
//
// Everything runs on the GTK main thread: the callbacks are called there, the owner posts
// them on to the engine, and `saved` is called back on this thread too.

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/away.h"

namespace zelk::host {

struct AwayWatchCallbacks {
  // The user went. For a sleep or a shutdown the system waits (as long as logind lets it) for
  // `saved`: call it once the instant is kept. Calling it more than once, or late, is harmless.
  std::function<void(const core::AwaySignal&, std::function<void()> saved)> away;
  // A way of going ended: unlock, resume, input after idleness.
  std::function<void(const core::AwaySignal&)> back;
  // Input while the user is here, told at most once a minute.
  std::function<void(core::EpochMs atMs)> active;
  // The wall clock was set (by hand, or a time sync that stepped it).
  std::function<void()> timeJumped;
};

struct AwayWatchOptions {
  // No input for this long counts as away from the moment of the last input; the engine
  // decides with the user's threshold whether the stretch is worth a question.
  std::chrono::milliseconds idleAfter = std::chrono::minutes(1);
  std::chrono::milliseconds pollEvery = std::chrono::seconds(5);
  std::chrono::milliseconds activeEvery = std::chrono::minutes(1);
  // Sleep and shutdown wait no longer than this for `saved`.
  std::chrono::milliseconds savedWithin = std::chrono::seconds(3);
};

struct AwaySources {
  bool logind = false;       // sleep and shutdown
  bool session = false;      // the session's lock and unlock
  bool screenSaver = false;  // a screen saver answered on the session bus
  bool inputIdle = false;    // the X server tells the time since the last input
};

class AwayWatch {
 public:
  AwayWatch(AwayWatchCallbacks callbacks, AwayWatchOptions options = {});
  ~AwayWatch();
  AwayWatch(const AwayWatch&) = delete;
  AwayWatch& operator=(const AwayWatch&) = delete;

  const AwaySources& sources() const { return sources_; }

 private:
  static void onSystemBus(GObject*, GAsyncResult*, gpointer self);
  static void onSessionBus(GObject*, GAsyncResult*, gpointer self);
  static void onInhibited(GObject*, GAsyncResult*, gpointer self);
  static void onSessionPath(GObject*, GAsyncResult*, gpointer self);
  static void onManagerSignal(GDBusConnection*, const char*, const char*, const char*,
                              const char* member, GVariant* parameters, gpointer self);
  static void onSessionSignal(GDBusConnection*, const char*, const char*, const char*,
                              const char* member, GVariant* parameters, gpointer self);
  static void onScreenSaverSignal(GDBusConnection*, const char*, const char*, const char*,
                                  const char* member, GVariant* parameters, gpointer self);
  static gboolean onPoll(gpointer self);
  static gboolean onClockSet(int fd, GIOCondition, gpointer self);
  void armClockWatch();

  void takeDelayLock();
  void releaseDelayLock();
  void watchSession(const std::string& path);
  void goingDown(core::AwayKind kind);
  void cameUp(core::AwayKind kind);
  void locked(bool now);
  core::AwaySignal signalNow(core::AwayKind kind, std::chrono::milliseconds ago = {}) const;

  AwayWatchCallbacks callbacks_;
  AwayWatchOptions options_;
  AwaySources sources_;
  GCancellable* cancellable_;
  GDBusConnection* system_ = nullptr;
  GDBusConnection* session_ = nullptr;
  unsigned managerSubscription_ = 0;
  unsigned sessionSubscription_ = 0;
  unsigned propertiesSubscription_ = 0;
  unsigned screenSaverSubscription_ = 0;
  int delayLock_ = -1;         // the inhibitor's descriptor while held
  unsigned lockDeadline_ = 0;  // releases the lock should `saved` not come
  std::uint64_t downs_ = 0;    // which going-down a late `saved` belongs to
  bool isLocked_ = false;
  bool sleeping_ = false;
  bool shuttingDown_ = false;

  int clockWatch_ = -1;  // a timerfd cancelled whenever the wall clock is set
  unsigned clockSource_ = 0;

  void* display_ = nullptr;  // the X display, when the idle time can be read
  unsigned poll_ = 0;
  bool idle_ = false;
  std::optional<std::chrono::milliseconds> lastIdle_;
  std::optional<core::EpochMs> lastActive_;
  // Gone with the watch: a `saved` that comes later finds it empty.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zelk::host
