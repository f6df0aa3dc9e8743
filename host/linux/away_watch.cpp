/*
 * Tells its owner through callbacks when the user goes away or returns, when there is input, and
 * when the wall clock is set. The constructor starts the bus connections, the clock timer and, on
 * X11, an input poll; the rest runs from GLib callbacks. Sleep and shutdown signals lead to
 * goingDown and cameUp, session and screen saver signals meet in locked, and onPoll judges
 * idleness. A delay lock is requested ahead of time, so that the owner can save before the system
 * goes down. Sleep also suspends the poll, and waking resets its idle state.
 */
#include "host/linux/away_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>

namespace zelk::host {
namespace {

constexpr const char* login1 = "org.freedesktop.login1";
constexpr const char* managerPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

core::EpochMs wallNowMs() {
  // GLib returns microseconds: 1,500,000 becomes 1500 ms.
  return g_get_real_time() / 1000;
}

// A clock that runs on through sleep and is never set: it tells real time from a clock step.
core::EpochMs uptimeNowMs() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  // For example, 12 s and 345,678,901 ns give 12,345 ms.
  return core::EpochMs{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

AwayWatch::AwayWatch(AwayWatchCallbacks callbacks, AwayWatchOptions options)
    : callbacks_(std::move(callbacks)), options_(options), cancellable_(g_cancellable_new()) {
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_, &AwayWatch::onSystemBus, this);
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_, &AwayWatch::onSessionBus, this);
  armClockWatch();

  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    Display* x = gdk_x11_display_get_xdisplay(display);
    int event = 0, error = 0;
    // Idle time comes from this X extension. Without it, or on a display that is not X11, no poll
    // runs and neither idleness nor activity is reported.
    if (XScreenSaverQueryExtension(x, &event, &error)) {
      display_ = x;
      sources_.inputIdle = true;
      poll_ = g_timeout_add(static_cast<unsigned>(options_.pollEvery.count()), &AwayWatch::onPoll,
                            this);
    }
  }
}

AwayWatch::~AwayWatch() {
  // Comes first: calls still pending then finish with an error, and their callbacks return on that
  // error before they use the pointer to this object.
  g_cancellable_cancel(cancellable_);
  // The timers and the descriptor source hold a bare pointer to this object, so one left behind
  // would call into freed memory.
  if (poll_) g_source_remove(poll_);
  if (clockSource_) g_source_remove(clockSource_);
  // Closed only after its source is removed, so the main loop does not go on polling a closed
  // descriptor.
  if (clockWatch_ >= 0) close(clockWatch_);
  if (lockDeadline_) g_source_remove(lockDeadline_);
  if (system_) {
    if (managerSubscription_) g_dbus_connection_signal_unsubscribe(system_, managerSubscription_);
    if (sessionSubscription_) g_dbus_connection_signal_unsubscribe(system_, sessionSubscription_);
    if (propertiesSubscription_)
      g_dbus_connection_signal_unsubscribe(system_, propertiesSubscription_);
    g_object_unref(system_);
  }
  if (session_) {
    if (screenSaverSubscription_)
      g_dbus_connection_signal_unsubscribe(session_, screenSaverSubscription_);
    g_object_unref(session_);
  }
  releaseDelayLock();
  g_object_unref(cancellable_);
}

core::AwaySignal AwayWatch::signalNow(core::AwayKind kind, std::chrono::milliseconds ago) const {
  // Both clocks are moved back by the same amount, so the pair describes one moment. An idle time
  // of 300,000 ms stamps the signal five minutes ago, at the last input.
  return core::AwaySignal(kind, wallNowMs() - ago.count(), uptimeNowMs() - ago.count());
}

// --- logind -------------------------------------------------------------------------------

void AwayWatch::onSystemBus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    g_error_free(error);  // no system bus: no sleep, shutdown or session signals
    return;
  }
  // Only now is the pointer used: a successful finish means the call was not cancelled by the
  // destructor.
  auto* self = static_cast<AwayWatch*>(data);
  self->system_ = bus;
  self->managerSubscription_ = g_dbus_connection_signal_subscribe(
      bus, login1, managerInterface, nullptr, managerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &AwayWatch::onManagerSignal, self, nullptr);
  self->takeDelayLock();
  // Lock and Unlock are sent from the session's own object, so its path has to be known before
  // watchSession can subscribe.
  g_dbus_connection_call(bus, login1, managerPath, managerInterface, "GetSessionByPID",
                         g_variant_new("(u)", static_cast<guint32>(getpid())),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 5000, self->cancellable_,
                         &AwayWatch::onSessionPath, self);
}

void AwayWatch::takeDelayLock() {
  // At most one lock is held. This is called again after each return, when the previous lock has
  // been let go.
  if (!system_ || delayLock_ >= 0) return;
  // logind answers with a file descriptor and holds sleep and shutdown back while it stays open,
  // up to a limit of its own.
  g_dbus_connection_call_with_unix_fd_list(
      system_, login1, managerPath, managerInterface, "Inhibit",
      g_variant_new("(ssss)", "sleep:shutdown", "Zelk", "Keeping when you were last here", "delay"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, cancellable_,
      &AwayWatch::onInhibited, this);
}

void AwayWatch::onInhibited(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GUnixFDList* fds = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds,
                                                                    result, &error);
  if (!reply) {
    // No logind, or it refused the lock: sleep and shutdown are still told, only not held
    // up for the save. (A cancelled call is a watch that is gone: nothing to touch.)
    g_error_free(error);
    return;
  }
  auto* self = static_cast<AwayWatch*>(data);
  self->sources_.logind = true;
  gint32 index = -1;
  // The reply carries an index into the descriptor list, not the descriptor itself.
  g_variant_get(reply, "(h)", &index);
  g_variant_unref(reply);
  // This returns a duplicate, so the list can be released at once, and the duplicate has to be
  // closed here or by releaseDelayLock.
  int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
  if (fds) g_object_unref(fds);
  if (self->delayLock_ >= 0 || self->sleeping_ || self->shuttingDown_) {
    if (fd >= 0) close(fd);  // one is held already, or the system is going down right now
    return;
  }
  self->delayLock_ = fd;
}

void AwayWatch::releaseDelayLock() {
  // The deadline ends with its lock; left running, it could fire during a later sleep and cut that
  // one's time to save short.
  if (lockDeadline_) {
    g_source_remove(lockDeadline_);
    lockDeadline_ = 0;
  }
  if (delayLock_ < 0) return;
  // Closing the descriptor is what tells logind to go ahead.
  close(delayLock_);
  delayLock_ = -1;
}

void AwayWatch::onManagerSignal(GDBusConnection*, const char*, const char*, const char*,
                                const char* member, GVariant* parameters, gpointer data) {
  auto* self = static_cast<AwayWatch*>(data);
  const std::string name = member;
  // The subscription names no member, so the manager's other signals arrive here too. The type has
  // to be checked before g_variant_get, which requires a matching format.
  if ((name != "PrepareForSleep" && name != "PrepareForShutdown") ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
    return;
  self->sources_.logind = true;
  gboolean before = FALSE;
  g_variant_get(parameters, "(b)", &before);
  const core::AwayKind kind =
      name == "PrepareForSleep" ? core::AwayKind::Sleep : core::AwayKind::Shutdown;
  // The same signal comes twice, with true before the system goes down and with false afterwards.
  if (before)
    self->goingDown(kind);
  else
    self->cameUp(kind);
}

void AwayWatch::goingDown(core::AwayKind kind) {
  bool& flag = kind == core::AwayKind::Sleep ? sleeping_ : shuttingDown_;
  // A repeated announcement of the same kind is reported once.
  if (flag) return;
  flag = true;
  // Numbers each announcement. A saved call that carries 1 when the count has reached 2 is
  // ignored.
  const std::uint64_t down = ++downs_;
  // Should the owner never say it saved, the system is not held up beyond this.
  if (!lockDeadline_ && delayLock_ >= 0)
    lockDeadline_ = g_timeout_add(
        static_cast<unsigned>(options_.savedWithin.count()),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<AwayWatch*>(data);
          // Cleared before the release, which would otherwise remove this source itself, although
          // returning G_SOURCE_REMOVE already does so.
          self->lockDeadline_ = 0;
          self->releaseDelayLock();
          return G_SOURCE_REMOVE;
        },
        this);
  // The owner may call saved after this watch is gone. The weak pointer is tested first, so downs_
  // is read only while the object exists.
  std::weak_ptr<bool> alive = alive_;
  auto saved = [this, alive, down] {
    if (alive.lock() && down == downs_) releaseDelayLock();
  };
  // With no away callback nobody calls saved, and a held lock then waits for the deadline.
  if (callbacks_.away) callbacks_.away(signalNow(kind), std::move(saved));
}

void AwayWatch::cameUp(core::AwayKind kind) {
  bool& flag = kind == core::AwayKind::Sleep ? sleeping_ : shuttingDown_;
  if (!flag) return;
  flag = false;
  // Has to come before takeDelayLock, which does nothing while a lock is still held.
  releaseDelayLock();
  takeDelayLock();  // for the next sleep
  // The input counter ran on while the PC slept: idleness from before does not count.
  idle_ = false;
  // Without an earlier reading, the first poll after waking cannot take a lower counter for fresh
  // input.
  lastIdle_.reset();
  if (callbacks_.back) callbacks_.back(signalNow(kind));
}

// --- The session's lock ------------------------------------------------------------------------

void AwayWatch::onSessionPath(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    g_error_free(error);  // not in a logind session: the screen saver may still tell
    return;
  }
  const char* path = nullptr;
  // The path is borrowed from the reply, so the reply is released only after watchSession has used
  // it.
  g_variant_get(reply, "(&o)", &path);
  static_cast<AwayWatch*>(data)->watchSession(path);
  g_variant_unref(reply);
}

void AwayWatch::watchSession(const std::string& path) {
  sources_.session = true;
  sessionSubscription_ = g_dbus_connection_signal_subscribe(
      system_, login1, sessionInterface, nullptr, path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &AwayWatch::onSessionSignal, this, nullptr);
  // Besides the Lock and Unlock signals, a change of the session's LockedHint property is
  // followed; both subscriptions end in onSessionSignal.
  propertiesSubscription_ = g_dbus_connection_signal_subscribe(
      system_, login1, "org.freedesktop.DBus.Properties", "PropertiesChanged", path.c_str(),
      sessionInterface, G_DBUS_SIGNAL_FLAGS_NONE, &AwayWatch::onSessionSignal, this, nullptr);
}

void AwayWatch::onSessionSignal(GDBusConnection*, const char*, const char*, const char*,
                                const char* member, GVariant* parameters, gpointer data) {
  auto* self = static_cast<AwayWatch*>(data);
  const std::string name = member;
  if (name == "Lock") self->locked(true);
  if (name == "Unlock") self->locked(false);
  if (name != "PropertiesChanged" ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
    return;
  // The second member maps the changed properties to their new values. Fetching it gives a
  // reference of its own, released below.
  GVariant* changed = g_variant_get_child_value(parameters, 1);
  gboolean hint = FALSE;
  // A change that does not mention LockedHint leaves the lock state as it was.
  if (g_variant_lookup(changed, "LockedHint", "b", &hint)) self->locked(hint);
  g_variant_unref(changed);
}

void AwayWatch::locked(bool now) {
  // Several sources can report one lock. A Lock signal followed by LockedHint=true and
  // ActiveChanged(true) gives a single away call.
  if (now == isLocked_) return;
  isLocked_ = now;
  if (now) {
    // Locking holds nothing up, so the saved callback handed over here does nothing.
    if (callbacks_.away) callbacks_.away(signalNow(core::AwayKind::Lock), [] {});
  } else {
    if (callbacks_.back) callbacks_.back(signalNow(core::AwayKind::Lock));
  }
}

// --- The screen saver ------------------------------------------------------------------------

void AwayWatch::onSessionBus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    g_error_free(error);
    return;
  }
  auto* self = static_cast<AwayWatch*>(data);
  self->session_ = bus;
  // Both the freedesktop and GNOME's interface send ActiveChanged(b); any sender will do.
  self->screenSaverSubscription_ = g_dbus_connection_signal_subscribe(
      bus, nullptr, nullptr, "ActiveChanged", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &AwayWatch::onScreenSaverSignal, self, nullptr);
}

void AwayWatch::onScreenSaverSignal(GDBusConnection*, const char*, const char*,
                                    const char* interface, const char*, GVariant* parameters,
                                    gpointer data) {
  const std::string name = interface;
  // The subscription filters on the member name alone, so signals of that name from unrelated
  // interfaces are dropped here.
  if (name != "org.freedesktop.ScreenSaver" && name != "org.gnome.ScreenSaver") return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  auto* self = static_cast<AwayWatch*>(data);
  self->sources_.screenSaver = true;
  gboolean active = FALSE;
  g_variant_get(parameters, "(b)", &active);
  self->locked(active);
}

// --- The wall clock ------------------------------------------------------------------------

void AwayWatch::armClockWatch() {
  if (clockWatch_ < 0) {
    // Made once and then only set again. Non-blocking, so the read in onClockSet cannot stall the
    // main loop.
    clockWatch_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clockWatch_ < 0) return;
    clockSource_ = g_unix_fd_add(clockWatch_, G_IO_IN, &AwayWatch::onClockSet, this);
  }
  // An expiry far away, cancelled by the kernel as soon as the clock is set.
  itimerspec far{};
  far.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
  timerfd_settime(clockWatch_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr);
}

gboolean AwayWatch::onClockSet(int fd, GIOCondition, gpointer data) {
  auto* self = static_cast<AwayWatch*>(data);
  std::uint64_t expirations = 0;
  // A clock change makes the read fail with ECANCELED, whereas a plain expiry reads successfully
  // and is not reported as a jump.
  const bool set = read(fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
  self->armClockWatch();
  if (set && self->callbacks_.timeJumped) self->callbacks_.timeJumped();
  return G_SOURCE_CONTINUE;
}

// --- Input --------------------------------------------------------------------------------

gboolean AwayWatch::onPoll(gpointer data) {
  auto* self = static_cast<AwayWatch*>(data);
  // Readings during a sleep are skipped, so no idle or active report comes between goingDown and
  // cameUp.
  if (self->sleeping_) return G_SOURCE_CONTINUE;
  auto* x = static_cast<Display*>(self->display_);
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return G_SOURCE_CONTINUE;
  const bool read = XScreenSaverQueryInfo(x, DefaultRootWindow(x), info) != 0;
  const std::chrono::milliseconds idle(read ? info->idle : 0);
  XFree(info);
  // A failed query leaves the previous reading in place, so its placeholder of 0 is not mistaken
  // for input.
  if (!read) return G_SOURCE_CONTINUE;

  // The counter grows until there is input, so a fall from 120,000 to 3,000 ms means the user did
  // something in between.
  const bool inputSinceLast = self->lastIdle_ && idle < *self->lastIdle_;
  self->lastIdle_ = idle;
  // Reported once per idle stretch and dated back to the last input, not to the poll that noticed
  // it.
  if (!self->idle_ && idle >= self->options_.idleAfter) {
    self->idle_ = true;
    if (self->callbacks_.away)
      self->callbacks_.away(self->signalNow(core::AwayKind::Idle, idle), [] {});
    return G_SOURCE_CONTINUE;
  }
  // The return is dated to the latest input as well, which may be a little before this poll.
  if (self->idle_ && inputSinceLast) {
    self->idle_ = false;
    if (self->callbacks_.back) self->callbacks_.back(self->signalNow(core::AwayKind::Idle, idle));
  }
  // Only recent input counts as activity: with a poll every 5 s, it must be less than 10 s old.
  if (self->idle_ || idle >= self->options_.pollEvery * 2) return G_SOURCE_CONTINUE;
  const core::EpochMs inputAt = wallNowMs() - idle.count();
  // Limits how often activity is reported, by comparing the times of input. With an interval of 60
  // s, input 45 s after the last reported one is passed over and input 61 s after it is reported.
  if (self->lastActive_ && inputAt - *self->lastActive_ < self->options_.activeEvery.count())
    return G_SOURCE_CONTINUE;
  self->lastActive_ = inputAt;
  if (self->callbacks_.active) self->callbacks_.active(inputAt);
  return G_SOURCE_CONTINUE;
}

}  // namespace zelk::host
