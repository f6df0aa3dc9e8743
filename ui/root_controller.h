#pragma once

// Owns everything that is not a single view: which view is on screen and at which window
// size, whether the window is meant to be open, the clock that drives the live figures, the
// periodic flush, heartbeat and reminder check, the tray menu and tooltip and the tray
// choices. The few states views keep while they are up live in their flows (ui/flow.h),
// which it tells when their view comes and goes.
//
// On every tracker change and clock tick it renders the chosen view, and sends the tree to
// the page only when it differs from the one last sent, and only while the window is meant
// to be open: a hidden window costs no drawing. The tray is pushed only when the status, the
// pending count, the whole minutes worked or the zone change.
//
// Everything runs on the engine thread. The controller must outlive the work it starts:
// destroy it only once its executor has stopped running.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/away.h"
#include "core/reminders.h"
#include "core/work_settings.h"
#include "engine/clock.h"
#include "engine/sleep.h"
#include "engine/task.h"
#include "tracker/local_store.h"
#include "ui/away_questions.h"
#include "ui/away_settings.h"
#include "ui/conflict_flow.h"
#include "ui/desktop.h"
#include "ui/earlier_sessions.h"
#include "ui/element.h"
#include "ui/host_bridge.h"
#include "ui/hours_flow.h"
#include "ui/launch_at_login_flow.h"
#include "ui/page_messages.h"
#include "ui/render_stream.h"
#include "ui/screen_rules.h"
#include "ui/sign_in_flow.h"
#include "ui/tracker_port.h"
#include "ui/view_support.h"

namespace zelk::ui {

struct ControllerDeps {
  TrackerPort& tracker;
  HostBridge& platform;
  tracker::LocalStore& store;  // the reminder record
  engine::Sleep sleep;         // the loops' waits
  engine::Clock clock;         // the device clock
  // Sends one page-link message (JSON text) to the page.
  std::function<void(std::string message)> sendToPage;
  std::string dashboardUrl;
  boost::asio::any_io_executor executor;
  // The host reports the user going and coming back (userAway, userBack, userActive); a face
  // without such signals says so in its settings and asks nothing.
  bool awaySignals = false;
  Desktop desktop = Desktop::Linux;  // the words of the launch-at-login switch
};

class RootController {
 public:
  static constexpr std::int64_t clockPeriodMs = 1000;
  static constexpr std::int64_t hiddenClockPeriodMs = 60'000;  // nothing shows the seconds
  static constexpr std::int64_t flushPeriodMs = 60'000;
  static constexpr std::int64_t heartbeatPeriodMs = 300'000;
  static constexpr std::int64_t reminderPeriodMs = 30'000;

  RootController(ControllerDeps deps, bool initialOpen);
  ~RootController();
  RootController(const RootController&) = delete;
  RootController& operator=(const RootController&) = delete;

  // Subscribes to the tracker, starts the clock and the flush timer, and
  // renders at once (showing the window at its size when it is meant to be open).
  void mount();
  void unmount();

  // A user action on the page; handlers the view on screen does not offer are ignored.
  void pageEvent(const PageEvent& event);
  // A page that has drawn nothing yet: it gets the current tree at the next render.
  void pageConnected();
  // Whether anyone can see the page (the browser face: some tab showing it). Out of sight,
  // nothing is rendered or sent, as for a hidden window; the tray keeps following.
  void pageVisible(bool visible);
  // The host hid the window on its own (the window manager's close) or showed it again.
  // Hidden, nothing is drawn, as when the interface hides it; shown again, the page gets a
  // whole tree of the moment.
  void windowVisibility(bool shown);
  // The operating system reports the network back.
  void networkBack();
  // A tray choice ("open", "start", "break", "resume", "end", "dashboard", "quit").
  void trayAction(const std::string& id);
  // The user took an action of a notification (ui/notice_action.h): its click opens the
  // window, an answer's button answers the away question it names. An answer the day has
  // overtaken opens the window instead, at whatever it shows now.
  void noticeAction(const std::string& key);
  // The host's signals of the user leaving this PC and coming back (core/away.h). A return
  // from a stretch long enough asks how to count it; a return from sleep is also a time jump.
  void userAway(const core::AwaySignal& signal);
  void userBack(const core::AwaySignal& signal);
  // Input from the user at `atMs` (the host tells at most about once a minute).
  void userActive(core::EpochMs atMs);
  // The wall clock jumped (a resume, a clock step, a DST change while running): the day is
  // asked for at once, so that no timer shows a stretch the clock invented.
  void timeJumped();

  // Renders now instead of at the next turn of the event loop.
  void renderNow();

  ViewKey viewKey() const { return viewKey_; }
  bool windowOpen() const { return windowOpen_; }
  bool busy() const { return busy_; }
  const AwaySettings& awaySettings() const { return awaySettings_; }
  std::optional<bool> autostartEnabled() const { return launchAtLogin_.enabled(); }
  // The view and size of the tree last sent to the page.
  std::optional<Screen> shownScreen() const { return shownScreen_; }
  std::int64_t rendersSent() const { return rendersSent_; }
  const std::optional<Element>& sentTree() const { return stream_.tree(); }

 private:
  struct RenderInputs;
  RenderInputs derive() const;
  Element renderScreen(Screen screen, const RenderInputs& derived);
  HoursView hoursView(const RenderInputs& derived) const;
  core::AwayDay awayDay(const RenderInputs& derived) const;
  core::EpochMs awayThresholdMs() const;
  // The question about time away to show now, if any; a new one is told by a notification
  // while the window is hidden.
  std::optional<AwayPrompt> awayPrompt(const RenderInputs& derived);
  // Whether the answer was taken (the question shown now, a choice it offers).
  bool answerAway(AwayChoice choice, const std::string& promptId);
  void changeAwaySettings(AwaySettings settings);

  void requestRender();
  void followClock(const RenderInputs& derived);
  void followTimers(const RenderInputs& derived);
  // The loops that run while mounted (the clock) or signed in (heartbeat, reminders).
  boost::asio::awaitable<void> clockLoop();
  boost::asio::awaitable<void> flushLoop();
  boost::asio::awaitable<void> heartbeatLoop();
  boost::asio::awaitable<void> reminderLoop();
  // Tells each view's flow whether its view is the one on screen (none: the controller is
  // unmounting), and the conflict flow which conflict it shows.
  void showFlows(std::optional<Screen> screen, std::optional<std::string> conflictId);
  void setViewKey(ViewKey key);
  void openWindow(bool forceShow);
  void hideToTray();

  void startWork(bool confirmNewSession);
  void confirmEnd();
  void notNow();
  void checkReminder();
  std::optional<core::ReminderRecord> loadReminder() const;

  // Work nobody awaits, started from the event loop. Each caller catches the failures it
  // decides on; anything else is reported on standard error under `what`.
  void spawn(std::string_view what, boost::asio::awaitable<void> work);
  // A punch asked for from the page or the tray. One that could not be saved recorded
  // nothing: the day's views keep the status before it and say why, until a punch is saved.
  // Asked for from the tray, the window opens to say so.
  void punch(std::string_view what, boost::asio::awaitable<void> work, bool fromTray = false);
  // The outcome of a punch: saved (or refused by the day's status), or not saved.
  void punchSaved();
  void punchNotSaved(const tracker::LocalStoreError& failure, bool fromTray);
  // A host call whose refusal is not the user's to see (quit, the dashboard, a notification).
  void hostCall(std::string_view what, boost::asio::awaitable<void> work);
  // Window and tray calls to the host run one after another, in the order asked.
  void queueHostCall(std::function<boost::asio::awaitable<void>()> call);
  boost::asio::awaitable<void> drainHostCalls();

  TrackerPort& tracker_;
  HostBridge& platform_;
  tracker::LocalStore& store_;
  engine::Clock clock_;
  std::function<void(std::string)> sendToPage_;
  std::string dashboardUrl_;
  boost::asio::any_io_executor executor_;
  Desktop desktop_;

  engine::Sleep sleep_;
  // The clock ticks at the moment the running figure turns its next second (ui/clock_tick.h),
  // or its next minute while the window is out of sight.
  std::int64_t clockPeriodMs_ = clockPeriodMs;
  std::int64_t clockPhaseMs_ = -1;  // the device clock's milliseconds into a period at which
                                    // the figure turns; -1 before the first render

  // Controller state.
  std::int64_t clockMs_ = 0;
  ViewKey viewKey_ = ViewKey::Main;
  bool windowOpen_;
  bool pageVisible_ = true;
  bool busy_ = false;
  std::optional<std::string> saveError_;  // why the last punch could not be saved

  // What was last done, to do only what changed.
  bool mounted_ = false;
  bool renderQueued_ = false;
  bool showPending_ = false;  // mount or an opening asks for a show
  std::optional<WindowSize> appliedSize_;
  // (Zones are kept beside a flag: an optional of an optional compares wrongly with an empty
  // zone.)
  bool trayPushed_ = false;
  std::string trayKey_;
  Zone trayZone_;
  bool timersFollowed_ = false;
  tracker::AuthStatus timersAuth_ = tracker::AuthStatus::Loading;
  Zone timersZone_;
  core::WorkSettings timersSettings_;
  RenderStream stream_;  // what the page has been sent
  std::optional<Screen> shownScreen_;
  std::int64_t rendersSent_ = 0;
  std::optional<core::ReminderRecord> unsavedReminder_;
  bool awaySignals_;
  AwaySettings awaySettings_;
  AwayQuestions away_;
  std::string notifiedPrompt_;  // the question a notification told of last

  std::function<void()> unsubscribeTracker_;
  std::deque<std::function<boost::asio::awaitable<void>()>> hostCalls_;
  bool drainingHostCalls_ = false;

  // Last: stopped before anything they read goes.
  SignInFlow signIn_;
  LaunchAtLoginFlow launchAtLogin_;
  HoursFlow hours_;
  ConflictFlow conflict_;
  EarlierSessions earlier_;
  engine::Task clockLoop_;
  engine::Task flushLoop_;
  engine::Task heartbeatLoop_;
  engine::Task reminderLoop_;
};

}  // namespace zelk::ui
