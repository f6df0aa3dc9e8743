// The away watch against a fake logind on a private bus that stands in for the system bus
// (DBUS_SYSTEM_BUS_ADDRESS), the session bus of dbus-run-session for the screen saver, and
// Xvfb's screen-saver extension for the idle time, with xdotool as the user's hand.
#include "host/linux/away_watch.h"

#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelk::host {
namespace {
using namespace std::chrono_literals;
using core::AwayKind;

// The fake answers GetSessionByPID with this path and sends the session's signals from it, so the
// two must agree.
constexpr const char* sessionPath = "/org/freedesktop/login1/session/_1";

// Runs the default main context, where GLib delivers D-Bus replies, signals and timers; without it
// nothing would reach the watch. Pending work is drained before each 2 ms pause. The condition is
// asked once more at the end, so one met in the last pass still counts, and false means the limit
// ran out.
bool iterateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return done();
}

// Waits on a condition that cannot hold, so the whole span passes with events being handled. Tests
// use it to show that something does not happen.
void iterateFor(std::chrono::milliseconds span) {
  iterateUntil([] { return false; }, span);
}

// Microseconds to milliseconds, the unit of the times in the signals.
core::EpochMs wallNow() {
  return g_get_real_time() / 1000;
}

// logind as far as the watch uses it: the manager's Inhibit, GetSessionByPID and its two
// signals, and one session with Lock, Unlock and LockedHint. An inhibitor is the write end of
// a pipe; the read end tells when the watch has let it go.
class FakeLogind {
 public:
  // Opens a connection of its own rather than GDBus's shared one. The message bus flag makes it
  // register with the bus, without which it could not own a name.
  explicit FakeLogind(const std::string& address) {
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus_) throw std::runtime_error(error->message);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(R"(<node>
      <interface name="org.freedesktop.login1.Manager">
        <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
          <arg type="s" direction="in"/><arg type="s" direction="in"/>
          <arg type="h" direction="out"/></method>
        <method name="GetSessionByPID"><arg type="u" direction="in"/>
          <arg type="o" direction="out"/></method>
        <signal name="PrepareForSleep"><arg type="b"/></signal>
        <signal name="PrepareForShutdown"><arg type="b"/></signal>
      </interface>
      <interface name="org.freedesktop.login1.Session">
        <signal name="Lock"/><signal name="Unlock"/>
        <property name="LockedHint" type="b" access="read"/>
      </interface></node>)",
                                                       nullptr);
    static const GDBusInterfaceVTable vtable{&FakeLogind::onCall, nullptr, nullptr, {}};
    // The indexes follow the order of the interfaces in the XML: 0 is the manager, 1 the session.
    // Passing this as user data is how the static onCall finds its object.
    g_dbus_connection_register_object(bus_, "/org/freedesktop/login1", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    g_dbus_connection_register_object(bus_, sessionPath, node->interfaces[1], &vtable, this,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Asked for after both objects are registered, so a client that sees the name appear finds
    // them there.
    g_bus_own_name_on_connection(bus_, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 nullptr, nullptr, nullptr, nullptr);
  }
  ~FakeLogind() {
    for (int fd : inhibitors_) close(fd);
    g_object_unref(bus_);
  }

  // True announces that the sleep or shutdown is about to begin, false that it is over.
  void managerSignal(const char* member, bool value) {
    emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", member,
         g_variant_new("(b)", value));
  }
  void sessionSignal(const char* member) {
    emit(sessionPath, "org.freedesktop.login1.Session", member, nullptr);
  }
  // Sent as the standard PropertiesChanged signal. Building the message consumes the builder, and
  // the last nullptr stands for an empty list of invalidated properties.
  void lockedHint(bool value) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "LockedHint", g_variant_new_boolean(value));
    emit(sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, nullptr));
  }

  // Counts the locks handed out so far, released ones included. It does not go down, so a test
  // notices a new lock by comparing with an earlier count.
  int inhibits() const { return static_cast<int>(inhibitors_.size()); }
  std::string lastWhat;
  std::string lastMode;
  // Whether the latest inhibitor is still held by the watch.
  bool held() const {
    if (inhibitors_.empty()) return false;
    // Nothing is ever written to the pipe, so with no waiting a result of 0 means that a write end
    // is still open somewhere.
    pollfd fd{inhibitors_.back(), POLLIN, 0};
    return poll(&fd, 1, 0) == 0;  // readable (end of file) once the other end is closed
  }

 private:
  // No destination means a broadcast. The flush sends the message out but does not wait for the
  // watch to handle it, so tests iterate the main context afterwards.
  void emit(const char* path, const char* interface, const char* member, GVariant* parameters) {
    g_dbus_connection_emit_signal(bus_, nullptr, path, interface, member, parameters, nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

  // Called from the main context, so the fake answers only while a test iterates it.
  static void onCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeLogind*>(data);
    // Any process id gets the same session.
    if (std::string(method) == "GetSessionByPID") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", sessionPath));
      return;
    }
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    // The &s format lends pointers into the parameters; the strings below take copies.
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    self->lastWhat = what;
    self->lastMode = mode;
    int ends[2];
    if (pipe(ends) != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.test.Failed", "pipe");
      return;
    }
    GUnixFDList* fds = g_unix_fd_list_new();
    const int index = g_unix_fd_list_append(fds, ends[1], nullptr);
    // The list holds a duplicate of the write end. Were this one left open, the fake itself would
    // keep the pipe alive and held() would stay true after the watch let go.
    close(ends[1]);
    self->inhibitors_.push_back(ends[0]);
    // The h value is an index into the descriptor list, not a descriptor.
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index),
                                                            fds);
    // The reply has its own reference, so the duplicate can close once the message is gone,
    // leaving the watch with the write end.
    g_object_unref(fds);
  }

  GDBusConnection* bus_ = nullptr;
  std::vector<int> inhibitors_;
};

// What the watch told, in order.
struct Told {
  std::vector<std::pair<std::string, core::AwaySignal>> signals;  // "away" or "back"
  std::vector<core::EpochMs> active;
  // The latest away signal's done callback. A test calls it to say the instant is saved, which
  // lets the lock go.
  std::function<void()> saved;
  int jumps = 0;  // the wall clock was set (never, here: a test does not set the machine's)

  // The callbacks point back to this object, so it has to outlive the watch. In the fixture it
  // does: the watch is a local of the test body and goes first.
  AwayWatchCallbacks callbacks() {
    return {[this](const core::AwaySignal& signal, std::function<void()> done) {
              signals.emplace_back("away", signal);
              saved = std::move(done);
            },
            [this](const core::AwaySignal& signal) { signals.emplace_back("back", signal); },
            [this](core::EpochMs atMs) { active.push_back(atMs); }, [this] { ++jumps; }};
  }
  // Joins direction and kind, as in "away sleep", so a whole sequence can be compared at once.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [what, signal] : signals)
      out.push_back(what + " " + std::string(core::toString(signal.kind)));
    return out;
  }
};

// One fake serves the whole run, so its count of locks carries over from test to test.
FakeLogind* logind = nullptr;

class AwayWatchTest : public ::testing::Test {
 protected:
  // The watch's first lock is taken once it has found logind.
  std::unique_ptr<AwayWatch> make(AwayWatchOptions options = {}) {
    // Earlier tests have already taken locks, so a new one shows as a rise above this count. The
    // session is waited for as well, since signals sent before the watch knows it could be missed.
    const int before = logind->inhibits();
    auto watch = std::make_unique<AwayWatch>(told.callbacks(), options);
    EXPECT_TRUE(
        iterateUntil([&] { return logind->inhibits() > before && watch->sources().logind; }));
    EXPECT_TRUE(iterateUntil([&] { return watch->sources().session; }));
    return watch;
  }
  Told told;
};

TEST_F(AwayWatchTest, SleepIsHeldUntilTheInstantIsSavedAndTheNextSleepIsHeldAgain) {
  auto watch = make();
  EXPECT_EQ(logind->lastWhat, "sleep:shutdown");
  EXPECT_EQ(logind->lastMode, "delay");
  ASSERT_TRUE(logind->held());

  // Brackets the signal's time between two readings of the same clock.
  const core::EpochMs before = wallNow();
  logind->managerSignal("PrepareForSleep", true);
  ASSERT_TRUE(iterateUntil([&] { return !told.signals.empty(); }));
  EXPECT_EQ(told.names(), (std::vector<std::string>{"away sleep"}));
  const core::AwaySignal slept = told.signals[0].second;
  EXPECT_GE(slept.atMs, before);
  EXPECT_LE(slept.atMs, wallNow());
  EXPECT_TRUE(slept.uptimeMs.has_value());
  iterateFor(100ms);
  EXPECT_TRUE(logind->held());  // the system waits for the save

  told.saved();
  // Checked without iterating, so the lock has to be released within the call itself.
  EXPECT_FALSE(logind->held());

  // Read before the wake signal, so that the wait below sees a second lock being taken and not the
  // first one.
  const int inhibits = logind->inhibits();
  logind->managerSignal("PrepareForSleep", false);
  ASSERT_TRUE(
      iterateUntil([&] { return told.signals.size() == 2 && logind->inhibits() > inhibits; }));
  EXPECT_EQ(told.names(), (std::vector<std::string>{"away sleep", "back sleep"}));
  EXPECT_GE(*told.signals[1].second.uptimeMs, *slept.uptimeMs);
  EXPECT_TRUE(logind->held());
}

TEST_F(AwayWatchTest, AShutdownNeverSavedIsHeldUpNoLongerThanTheDeadline) {
  AwayWatchOptions options;
  // Short enough to watch expire: the lock must go by itself after about 300 ms, and the wait
  // allows 2 seconds.
  options.savedWithin = 300ms;
  auto watch = make(options);
  logind->managerSignal("PrepareForShutdown", true);
  ASSERT_TRUE(iterateUntil([&] { return !told.signals.empty(); }));
  EXPECT_EQ(told.names(), (std::vector<std::string>{"away shutdown"}));
  EXPECT_TRUE(logind->held());
  EXPECT_TRUE(iterateUntil([&] { return !logind->held(); }, 2s));
  told.saved();  // late: harmless
}

TEST_F(AwayWatchTest, TheSessionsLockAndItsLockedHintAreOneLock) {
  auto watch = make();
  logind->sessionSignal("Lock");
  logind->lockedHint(true);
  // Lets both reports of the lock arrive before the unlock is sent.
  iterateFor(200ms);
  logind->sessionSignal("Unlock");
  logind->lockedHint(false);
  ASSERT_TRUE(iterateUntil([&] { return told.signals.size() >= 2; }));
  // A second "back lock" would arrive during this wait and fail the comparison.
  iterateFor(200ms);
  EXPECT_EQ(told.names(), (std::vector<std::string>{"away lock", "back lock"}));
  // A locker that only sets the hint is heard as well.
  logind->lockedHint(true);
  logind->lockedHint(false);
  ASSERT_TRUE(iterateUntil([&] { return told.signals.size() == 4; }));
}

TEST_F(AwayWatchTest, TheScreenSaverOnTheSessionBusLocksAndUnlocks) {
  auto watch = make();
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(session, nullptr);
  auto active = [&](const char* interface, const char* path, bool value) {
    g_dbus_connection_emit_signal(session, nullptr, path, interface, "ActiveChanged",
                                  g_variant_new("(b)", value), nullptr);
    g_dbus_connection_flush_sync(session, nullptr, nullptr);
  };
  active("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", true);
  ASSERT_TRUE(iterateUntil([&] { return told.signals.size() == 1; }));
  // The lock came from one interface and the unlock comes from the other, so both must feed a
  // single lock state.
  active("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", false);
  ASSERT_TRUE(iterateUntil([&] { return told.signals.size() == 2; }));
  EXPECT_EQ(told.names(), (std::vector<std::string>{"away lock", "back lock"}));
  EXPECT_TRUE(watch->sources().screenSaver);
  // Another interface's ActiveChanged is not the screen saver's.
  active("org.example.Other", "/org/example/Other", true);
  iterateFor(200ms);
  EXPECT_EQ(told.signals.size(), 2u);
  g_object_unref(session);
}

TEST_F(AwayWatchTest, NoInputForAWhileIsAwayFromTheLastInputUntilTheNextInput) {
  // Real input, which resets the X server's idle time so that the count starts here.
  ASSERT_EQ(std::system("xdotool mousemove 100 100"), 0);
  AwayWatchOptions options;
  // Idleness is noticed about 1.5 seconds after the last input, with a poll every 100 ms. A signal
  // dated when noticed would miss the last input by some 1500 ms and fail the 400 ms tolerance
  // below.
  options.idleAfter = 1500ms;
  options.pollEvery = 100ms;
  const core::EpochMs lastInput = wallNow();
  auto watch = make(options);
  ASSERT_TRUE(watch->sources().inputIdle);
  ASSERT_TRUE(iterateUntil([&] { return !told.signals.empty(); }, 5s));
  EXPECT_EQ(told.names(), (std::vector<std::string>{"away idle"}));
  // Dated at the last input, not when it was noticed.
  EXPECT_NEAR(static_cast<double>(told.signals[0].second.atMs), static_cast<double>(lastInput),
              400.0);

  ASSERT_EQ(std::system("xdotool mousemove 200 200"), 0);
  const core::EpochMs input = wallNow();
  ASSERT_TRUE(iterateUntil([&] { return told.signals.size() == 2; }, 3s));
  EXPECT_EQ(told.names(), (std::vector<std::string>{"away idle", "back idle"}));
  EXPECT_NEAR(static_cast<double>(told.signals[1].second.atMs), static_cast<double>(input), 400.0);
  // Input while the user is here is told, at most once a minute.
  ASSERT_TRUE(iterateUntil([&] { return !told.active.empty(); }, 2s));
  // Each round waits 150 ms, longer than one poll, so the watch has a chance to see each movement,
  // and still one notice is all that may be told.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(std::system("xdotool mousemove 300 300 mousemove 250 250"), 0);
    iterateFor(150ms);
  }
  EXPECT_EQ(told.active.size(), 1u);
  EXPECT_EQ(told.jumps, 0);
}

// A private bus as the system bus, for the whole run: GDBus opens the system bus once.
struct PrivateSystemBus : ::testing::Environment {
  void SetUp() override {
    // The fork lets the command end while the bus lives on, so pclose does not hang. Address and
    // process id come on separate lines, read in that order.
    FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(daemon, nullptr);
    char address[512] = {}, pid[32] = {};
    ASSERT_NE(fgets(address, sizeof address, daemon), nullptr);
    ASSERT_NE(fgets(pid, sizeof pid, daemon), nullptr);
    pclose(daemon);
    std::string line = address;
    // fgets keeps the line break, which must not become part of the address.
    line.erase(line.find_last_not_of("\n") + 1);
    pid_ = std::atoi(pid);
    // Has to happen before anything in the process asks for the system bus, because GDBus keeps
    // the connection it opened first.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", line.c_str(), 1);
    logind = new FakeLogind(line);
  }
  void TearDown() override {
    // The fake leaves while its bus still runs.
    delete logind;
    logind = nullptr;
    // A process id that could not be parsed is 0, and kill with 0 would signal the test's own
    // process group.
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  int pid_ = 0;
};

}  // namespace
}  // namespace zelk::host

int main(int argc, char** argv) {
  // Opens the display the idle test needs and takes GTK's own options out of the arguments before
  // GoogleTest reads them.
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new zelk::host::PrivateSystemBus);
  // The environment's SetUp runs in here, ahead of the first test, so the fake is in place when a
  // fixture first uses it.
  return RUN_ALL_TESTS();
}
