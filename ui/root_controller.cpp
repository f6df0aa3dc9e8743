#include "ui/root_controller.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <string_view>
#include <utility>

#include "engine/note.h"
#include "engine/uuid.h"
#include "ui/away_view.h"
#include "ui/clock_tick.h"
#include "ui/confirm_end_view.h"
#include "ui/finished_view.h"
#include "ui/launch.h"
#include "ui/not_started_view.h"
#include "ui/on_break_view.h"
#include "ui/settings_view.h"
#include "ui/sign_in_view.h"
#include "ui/tray_items.h"
#include "ui/tray_key.h"
#include "ui/working_view.h"

namespace zelk::ui {
using boost::asio::awaitable;

namespace {

// Decides whether followTimers() restarts the reminder's wait: a setting not compared here can
// change without restarting it.
bool sameSettings(const core::WorkSettings& a, const core::WorkSettings& b) {
  return a.workdayStart == b.workdayStart && a.workdayEnd == b.workdayEnd &&
         a.workDays == b.workDays && a.dailyTargetMin == b.dailyTargetMin &&
         a.weeklyTargetMin == b.weeklyTargetMin;
}

}  // namespace

// What every render reads, taken once per render.
struct RootController::RenderInputs {
  std::shared_ptr<const tracker::TrackerState> state;  // read in place: it never changes
  tracker::DayView view;
  Zone zone;                    // the profile's; none without a profile
  core::WorkSettings settings;  // the profile's, else the defaults
  core::EpochMs nowMs = 0;      // the device clock corrected by the service's offset
  bool signedIn = false;
  std::optional<DayTotals> today;  // the whole day, where it held more than this session
  ScreenState screenState;
  std::optional<AwayPrompt> awayPrompt;  // filled in by the render
};

RootController::RootController(ControllerDeps deps, bool initialOpen)
    : tracker_(deps.tracker),
      platform_(deps.platform),
      store_(deps.store),
      clock_(std::move(deps.clock)),
      sendToPage_(std::move(deps.sendToPage)),
      dashboardUrl_(std::move(deps.dashboardUrl)),
      executor_(std::move(deps.executor)),
      desktop_(deps.desktop),
      sleep_(deps.sleep ? std::move(deps.sleep) : engine::steadySleeper()),
      windowOpen_(initialOpen),
      awaySignals_(deps.awaySignals),
      awaySettings_(loadAwaySettings(deps.store)),
      away_(deps.store, engine::randomUuid),
      signIn_(tracker_, executor_, [this] { requestRender(); }),
      launchAtLogin_(platform_, executor_, [this] { requestRender(); }),
      hours_(tracker_, executor_, [this] { requestRender(); }),
      conflict_(tracker_, executor_, [this] { requestRender(); }),
      earlier_(tracker_, executor_, [this] { requestRender(); }) {}

RootController::~RootController() {
  unmount();
}

void RootController::mount() {
  if (mounted_) return;
  mounted_ = true;
  clockMs_ = clock_();
  unsubscribeTracker_ = tracker_.subscribe([this] { requestRender(); });
  flushLoop_.start(executor_, "the periodic flush", flushLoop());
  showPending_ = windowOpen_;
  renderNow();
}

void RootController::unmount() {
  if (!mounted_) return;
  mounted_ = false;
  if (unsubscribeTracker_) unsubscribeTracker_();
  clockLoop_.stop();
  clockPhaseMs_ = -1;
  flushLoop_.stop();
  heartbeatLoop_.stop();
  reminderLoop_.stop();
  showFlows(std::nullopt, {});
}

RootController::RenderInputs RootController::derive() const {
  RenderInputs d;
  d.state = tracker_.state();
  const tracker::TrackerState& state = *d.state;
  d.view = tracker_.view();
  if (state.profile) d.zone = state.profile->timezone;
  d.settings = state.profile ? state.profile->settings : defaultWorkSettings();
  d.nowMs = clockMs_ + state.offsetMs;
  d.signedIn = state.auth == tracker::AuthStatus::SignedIn;
  d.today = earlier_.today(d.view);
  d.screenState = {state.auth,
                   viewKey_,
                   state.conflict.has_value(),
                   d.view.status,
                   state.online,
                   !state.refused.empty(),
                   saveError_.has_value()};
  return d;
}

// However many changes arrive in one turn, one render is posted. The flag drops before renderNow()
// runs, so a change made during the render queues another instead of being lost.
void RootController::requestRender() {
  if (!mounted_ || renderQueued_) return;
  renderQueued_ = true;
  boost::asio::post(executor_, [this] {
    renderQueued_ = false;
    if (mounted_) renderNow();
  });
}

void RootController::renderNow() {
  // Every render reads the clock: out of sight it wakes only once a minute, and a change (a
  // punch from the tray, the window opened) between two wakes must show its true figures.
  clockMs_ = clock_();
  RenderInputs d = derive();
  d.awayPrompt = awayPrompt(d);
  d.screenState.awayQuestion = d.awayPrompt.has_value();
  followTimers(d);
  followClock(d);
  earlier_.follow(d.view, d.zone, d.nowMs, d.signedIn, d.state->online);
  // Whoever signs in next starts from a day of their own.
  if (!d.signedIn) saveError_.reset();

  const Screen screen = chooseScreen(d.screenState);
  const WindowSize size = chooseWindowSize(d.screenState);

  showFlows(screen, d.state->conflict ? std::optional(d.state->conflict->event.id) : std::nullopt);

  if (windowOpen_ && (showPending_ || appliedSize_ != size)) {
    showPending_ = false;
    appliedSize_ = size;
    queueHostCall([this, size] { return platform_.showWindow(size); });
  }

  const TrayContext tray{.signedIn = d.signedIn, .today = d.today};
  const std::string key = trayKey(d.view, tray);
  if (!trayPushed_ || key != trayKey_ || d.zone != trayZone_) {
    trayPushed_ = true;
    trayKey_ = key;
    trayZone_ = d.zone;
    auto items = buildTrayItems(d.view, d.zone, tray);
    auto tooltip = buildTrayTooltip(d.view, tray);
    queueHostCall([this, items = std::move(items), tooltip = std::move(tooltip)] {
      return platform_.setTray(items, tooltip);
    });
  }

  if (!windowOpen_ || !pageVisible_) return;
  auto message = stream_.update(renderScreen(screen, d), size);
  if (!message) return;
  shownScreen_ = screen;
  ++rendersSent_;
  sendToPage_(std::move(*message));
}

Element RootController::renderScreen(Screen screen, const RenderInputs& d) {
  const tracker::TrackerState& state = *d.state;
  std::optional<RefusedNotice> notice;
  if (!state.refused.empty())
    notice =
        RefusedNotice{state.refused, tracker::canRecordAsSession(state.refused, d.view.status)};
  switch (screen) {
    case Screen::SignIn:
      return render(SignInView{state.error, signIn_.submitting()});
    case Screen::Away:
      return render(AwayView{d.zone, clock_(), *d.awayPrompt});
    case Screen::Settings:
      return render(SettingsView{state.profile ? state.profile->name : std::nullopt,
                                 state.profile ? std::optional(state.profile->email) : std::nullopt,
                                 launchAtLogin_.enabled(), desktop_,
                                 SettingsView::Away{awaySignals_, awaySettings_}});
    case Screen::Hours:
      return render(hoursView(d));
    case Screen::Conflict:
      return render(ConflictView{state.conflict->event.occurredAt, state.conflict->serverStartedAt,
                                 d.zone, conflict_.choice(), conflict_.resolving(),
                                 conflict_.error()});
    case Screen::ConfirmEnd:
      return render(ConfirmEndView{d.zone, d.nowMs, d.view, busy_});
    case Screen::NotStarted:
      return render(NotStartedView{d.zone, d.nowMs, busy_, notice, saveError_});
    case Screen::Working:
      return render(WorkingView{d.zone, d.nowMs, d.view, state.online, state.outbox,
                                platform_.canHideWindow(), notice, saveError_});
    case Screen::OnBreak:
      return render(OnBreakView{d.zone, d.nowMs, d.view, state.online, platform_.canHideWindow(),
                                notice, saveError_});
    case Screen::Finished:
      return render(
          FinishedView{d.zone, d.view, platform_.canHideWindow(), notice, saveError_, d.today});
  }
  return render(NotStartedView{d.zone, d.nowMs, busy_});
}

HoursView RootController::hoursView(const RenderInputs& d) const {
  return HoursView{d.zone,
                   d.nowMs,
                   hours_.load(),
                   d.settings.dailyTargetMin,
                   d.settings.weeklyTargetMin,
                   hours_.expansion()};
}

// Called on every render, so the flows are told the same thing repeatedly. A conflict covered by
// Settings or Hours counts as not shown.
void RootController::showFlows(std::optional<Screen> screen,
                               std::optional<std::string> conflictId) {
  signIn_.setShown(screen == Screen::SignIn);
  launchAtLogin_.setShown(screen == Screen::Settings);
  hours_.setShown(screen == Screen::Hours);
  conflict_.setShown(screen == Screen::Conflict ? std::move(conflictId) : std::nullopt);
}

void RootController::followClock(const RenderInputs& d) {
  // The figures of this render were computed at clockMs_; they turn next at that clock plus
  // the wait, which fixes the phase of every later tick until the day changes. Out of sight
  // only the tray and the title follow, and they show minutes: the clock wakes once a minute.
  const bool shown = windowOpen_ && pageVisible_;
  const std::int64_t period = shown ? clockPeriodMs : hiddenClockPeriodMs;
  const std::int64_t wait =
      shown ? msToNextSecond(d.view, d.nowMs) : msToNextMinute(d.view, d.nowMs);
  const std::int64_t phase = (clockMs_ + wait) % period;
  if (phase == clockPhaseMs_ && period == clockPeriodMs_) return;
  clockPhaseMs_ = phase;
  clockPeriodMs_ = period;
  clockLoop_.start(executor_, "the clock", clockLoop());
}

// Each wait is measured afresh from the device clock, so a late wake does not add up: with phase
// 650 and period 1,000, waking at 670 waits 980.
awaitable<void> RootController::clockLoop() {
  for (;;) {
    const std::int64_t into = clock_() % clockPeriodMs_;
    // Adding the period keeps the remainder from going negative: phase 650 at 900 into the period
    // gives 750. Exactly on the phase it gives 0, which becomes a full period so the loop does not
    // spin.
    std::int64_t wait = (clockPhaseMs_ - into + clockPeriodMs_) % clockPeriodMs_;
    if (wait == 0) wait = clockPeriodMs_;
    co_await sleep_(std::chrono::milliseconds(wait));
    clockMs_ = clock_();
    // Posted rather than rendered here, so followClock() never restarts this loop from inside it.
    requestRender();
  }
}

// The first flush comes one period after mount. Flushes are spawned, not awaited, so a slow or
// failing one neither delays nor ends the loop.
awaitable<void> RootController::flushLoop() {
  for (;;) {
    co_await sleep_(std::chrono::milliseconds(flushPeriodMs));
    spawn("the periodic flush", tracker_.flush());
  }
}

awaitable<void> RootController::heartbeatLoop() {
  for (;;) {
    co_await sleep_(std::chrono::milliseconds(heartbeatPeriodMs));
    spawn("the heartbeat", tracker_.heartbeat());
  }
}

// The check runs within the loop's own turn without suspending; only the notification is spawned.
awaitable<void> RootController::reminderLoop() {
  for (;;) {
    co_await sleep_(std::chrono::milliseconds(reminderPeriodMs));
    checkReminder();
  }
}

void RootController::followTimers(const RenderInputs& d) {
  const tracker::AuthStatus auth = d.state->auth;
  const bool authChanged = !timersFollowed_ || auth != timersAuth_;
  const bool hoursChanged =
      !timersFollowed_ || d.zone != timersZone_ || !sameSettings(d.settings, timersSettings_);
  timersFollowed_ = true;
  timersAuth_ = auth;
  timersZone_ = d.zone;
  timersSettings_ = d.settings;
  if (auth != tracker::AuthStatus::SignedIn) {
    heartbeatLoop_.stop();
    reminderLoop_.stop();
    return;
  }
  if (authChanged) heartbeatLoop_.start(executor_, "the heartbeat", heartbeatLoop());
  // A new zone or new working hours count the reminder's wait afresh.
  if (authChanged || hoursChanged)
    reminderLoop_.start(executor_, "the reminder check", reminderLoop());
}

namespace {

// Whether some element of the tree names `handler` for one of its events.
bool bindsHandler(const Element& element, std::string_view handler) {
  for (const auto& [event, name] : element.on)
    if (name == handler) return true;
  // Depth first, ending at the first match.
  for (const Element& child : element.children)
    if (bindsHandler(child, handler)) return true;
  return false;
}

}  // namespace

void RootController::pageEvent(const PageEvent& event) {
  // Events come from the tree last sent; a hidden window takes none, and a handler that tree
  // does not offer is not the user's choice (a stale or forged message).
  if (!shownScreen_ || !windowOpen_) return;
  const std::string& h = event.handler;
  if (!stream_.tree() || !bindsHandler(*stream_.tree(), h)) return;
  switch (*shownScreen_) {
    case Screen::SignIn:
      if (h == "onSubmit") signIn_.submit(event);
      return;
    case Screen::Away: {
      const std::string id = event.text.value_or("");
      if (h == "onAwayBreak") answerAway(AwayChoice::RecordBreak, id);
      if (h == "onAwayKeep") answerAway(AwayChoice::KeepWork, id);
      if (h == "onAwayEnd") answerAway(AwayChoice::EndWork, id);
      if (h == "onForgottenEnd") answerAway(AwayChoice::EndThen, id);
      if (h == "onForgottenKeep") answerAway(AwayChoice::StillRunning, id);
      return;
    }
    case Screen::Settings:
      if (h == "onAutostart") launchAtLogin_.flip(event);
      if (h == "onAskAway" && awaySignals_) {
        AwaySettings next = awaySettings_;
        next.ask = event.text ? *event.text == "true" : !next.ask;
        changeAwaySettings(next);
      }
      if (h == "onAwayThreshold" && awaySignals_ && awaySettings_.ask && event.text) {
        AwaySettings next = awaySettings_;
        for (int minutes : core::awayThresholdChoicesMin)
          if (*event.text == std::to_string(minutes)) next.thresholdMin = minutes;
        changeAwaySettings(next);
      }
      if (h == "onSignOut")
        spawn("the sign-out", [](RootController* self) -> awaitable<void> {
          // Never fails for the service's reasons: the tokens go even when it cannot be told.
          co_await self->tracker_.signOut();
          self->setViewKey(ViewKey::Main);
        }(this));
      if (h == "onBack") setViewKey(ViewKey::Main);
      if (h == "onQuit") hostCall("quitting", platform_.quit());
      return;
    case Screen::Hours:
      if (h == "onBack") setViewKey(ViewKey::Main);
      if (h == "onToggleDay" && event.text) hours_.toggleDay(hoursView(derive()), *event.text);
      return;
    case Screen::Conflict:
      if (h == "onChooseKeep") conflict_.choose(ConflictChoice::Keep);
      if (h == "onChooseReview") conflict_.choose(ConflictChoice::Review);
      if (h == "onResolve") conflict_.resolve();
      return;
    case Screen::ConfirmEnd:
      if (h == "onBack") setViewKey(ViewKey::Main);
      if (h == "onConfirm") confirmEnd();
      return;
    case Screen::NotStarted:
      if (h == "onAcknowledgeRefused")
        punch("acknowledging refused punches", tracker_.acknowledgeRefused());
      if (h == "onRecordRefused")
        punch("recording refused punches", tracker_.recordRefusedAsSession());
      if (h == "onStart") startWork(false);
      if (h == "onNotNow") notNow();
      if (h == "onHours") setViewKey(ViewKey::Hours);
      return;
    case Screen::Working:
    case Screen::OnBreak:
    case Screen::Finished:
      if (h == "onAcknowledgeRefused")
        punch("acknowledging refused punches", tracker_.acknowledgeRefused());
      if (h == "onRecordRefused")
        punch("recording refused punches", tracker_.recordRefusedAsSession());
      if (h == "onBreak" && *shownScreen_ == Screen::Working)
        punch("the break", tracker_.takeBreak());
      if (h == "onResume" && *shownScreen_ == Screen::OnBreak)
        punch("the resume", tracker_.resume());
      if (h == "onAnother" && *shownScreen_ == Screen::Finished) startWork(true);
      if (h == "onEnd" && *shownScreen_ != Screen::Finished) setViewKey(ViewKey::ConfirmEnd);
      if (h == "onDashboard") hostCall("opening the dashboard", platform_.openUrl(dashboardUrl_));
      if (h == "onHours") setViewKey(ViewKey::Hours);
      if (h == "onSettings") setViewKey(ViewKey::Settings);
      if (h == "onMinimize" && platform_.canHideWindow()) hideToTray();
      return;
  }
}

// Without the reset an unchanged tree would send nothing, and a changed one a patch, which a new
// page has no tree to apply to.
void RootController::pageConnected() {
  stream_.reset();
  requestRender();
}

// The render also moves the clock between its one-second and one-minute periods.
void RootController::pageVisible(bool visible) {
  if (visible == pageVisible_) return;
  pageVisible_ = visible;
  requestRender();
}

void RootController::windowVisibility(bool shown) {
  if (shown == windowOpen_) return;
  windowOpen_ = shown;
  if (shown) {
    stream_.reset();
  } else {
    viewKey_ = ViewKey::Main;
  }
  requestRender();
}

void RootController::networkBack() {
  tracker_.notifyOnline();
}

void RootController::trayAction(const std::string& id) {
  const bool punches = id == "start" || id == "break" || id == "resume" || id == "end";
  if (punches && tracker_.state()->auth != tracker::AuthStatus::SignedIn) {
    // A menu drawn before the sign-out, chosen after it: the window asks for a sign-in.
    openWindow(true);
    return;
  }
  if (id == "open") openWindow(true);
  if (id == "start") punch("the start", tracker_.start(false), true);
  if (id == "break") punch("the break", tracker_.takeBreak(), true);
  if (id == "resume") punch("the resume", tracker_.resume(), true);
  if (id == "end") {
    // The day is never ended from the tray: it asks first, in the window.
    viewKey_ = ViewKey::ConfirmEnd;
    openWindow(false);
  }
  if (id == "dashboard") hostCall("opening the dashboard", platform_.openUrl(dashboardUrl_));
  if (id == "quit") hostCall("quitting", platform_.quit());
}

void RootController::userAway(const core::AwaySignal& signal) {
  away_.away(signal);
}

void RootController::userBack(const core::AwaySignal& signal) {
  away_.back(signal, awayDay(derive()), awayThresholdMs());
  if (!awaySettings_.ask || !awaySignals_) away_.clear();
  if (signal.kind == core::AwayKind::Sleep) timeJumped();
  requestRender();
}

void RootController::userActive(core::EpochMs atMs) {
  const bool wasAway = away_.isAway();
  away_.active(atMs, awayDay(derive()), awayThresholdMs());
  if (!awaySettings_.ask || !awaySignals_) away_.clear();
  if (wasAway) requestRender();
}

void RootController::timeJumped() {
  clockMs_ = clock_();
  tracker_.notifyOnline();  // like the network coming back: the day and its clock, now
  requestRender();
}

core::AwayDay RootController::awayDay(const RenderInputs& d) const {
  return core::AwayDay{d.view.status, d.view.session, d.settings, d.zone};
}

core::EpochMs RootController::awayThresholdMs() const {
  return core::EpochMs{awaySettings_.thresholdMin} * 60'000;
}

std::optional<AwayPrompt> RootController::awayPrompt(const RenderInputs& d) {
  if (!awaySignals_ || d.state->auth != tracker::AuthStatus::SignedIn) return std::nullopt;
  // A session left running is looked for once the day is known after the start (the
  // service's, or the one kept from the last run), and only then: the sign the last run kept
  // says nothing once this run has seen the user.
  if (!away_.startChecked() && d.state->snapshot) {
    away_.checkStart(awayDay(d), clock_(), awayThresholdMs());
    if (!awaySettings_.ask) away_.clear();
  }
  if (!awaySettings_.ask) return std::nullopt;
  std::optional<AwayPrompt> prompt = away_.current(awayDay(d), clock_(), awayThresholdMs());
  if (prompt && prompt->id != notifiedPrompt_) {
    notifiedPrompt_ = prompt->id;
    if (!windowOpen_) {
      const std::string title =
          prompt->away ? awayTitle(*prompt->away, d.zone) : std::string(forgottenNoticeTitle);
      const std::string body = prompt->away ? std::string(awayNoticeBody)
                                            : lastHereLine(*prompt->forgotten, clock_(), d.zone) +
                                                  " " + std::string(forgottenNoticeBody);
      hostCall("the question about time away",
               platform_.notify(title, body, awayNoticeActions(*prompt, d.zone)));
    }
  }
  return prompt;
}

bool RootController::answerAway(AwayChoice choice, const std::string& promptId) {
  const RenderInputs d = derive();
  auto answer = away_.answer(promptId, choice, awayDay(d), clock_(), awayThresholdMs());
  requestRender();
  if (!answer) return false;
  if (!answer->punches.empty())
    punch("the answer about time away",
          tracker_.punchPast(std::move(answer->punches), std::move(answer->answerId)));
  return true;
}

void RootController::noticeAction(const std::string& key) {
  const std::size_t colon = key.find(':');
  const std::string handler = key.substr(0, colon);
  const std::string id = colon == std::string::npos ? std::string() : key.substr(colon + 1);
  std::optional<AwayChoice> choice;
  if (handler == "onAwayBreak") choice = AwayChoice::RecordBreak;
  if (handler == "onAwayKeep") choice = AwayChoice::KeepWork;
  if (handler == "onAwayEnd") choice = AwayChoice::EndWork;
  if (handler == "onForgottenEnd") choice = AwayChoice::EndThen;
  if (handler == "onForgottenKeep") choice = AwayChoice::StillRunning;
  if (choice && awaySignals_ && awaySettings_.ask &&
      tracker_.state()->auth == tracker::AuthStatus::SignedIn && answerAway(*choice, id))
    return;
  openWindow(true);
}

void RootController::changeAwaySettings(AwaySettings settings) {
  if (settings == awaySettings_) return;
  try {
    saveAwaySettings(store_, settings);
  } catch (const tracker::LocalStoreError& failure) {
    // Kept for this run; the next start asks with the previous choice.
    engine::note("keeping the settings about time away", failure.what());
  }
  awaySettings_ = settings;
  if (!settings.ask) away_.clear();
  requestRender();
}

// Only a wish: chooseScreen() may still put sign-in or a conflict before the main view.
void RootController::setViewKey(ViewKey key) {
  viewKey_ = key;
  requestRender();
}

void RootController::openWindow(bool forceShow) {
  // The host may have hidden the window on its own (a close request); the tray's "open"
  // therefore shows it again even when it is meant to be open already.
  if (!windowOpen_ || forceShow) showPending_ = true;
  // Nothing was drawn while it was out of sight: the page gets the whole tree of the moment.
  if (!windowOpen_) stream_.reset();
  windowOpen_ = true;
  requestRender();
}

void RootController::hideToTray() {
  viewKey_ = ViewKey::Main;
  if (!platform_.canHideWindow()) {
    // Nothing could bring the window back: it stays, and its figures keep running.
    requestRender();
    return;
  }
  // Cleared before the host has acted, so page events and drawing stop at once. The hide is queued
  // behind any show asked for earlier, which keeps the two in order.
  windowOpen_ = false;
  queueHostCall([this] { return platform_.hideWindow(); });
  // Still needed while hidden: it slows the clock and tells the flows which view was left.
  requestRender();
}

void RootController::startWork(bool confirmNewSession) {
  if (busy_ && !confirmNewSession) return;
  busy_ = true;
  requestRender();
  spawn("the start", [](RootController* self, bool confirm) -> awaitable<void> {
    try {
      co_await self->tracker_.start(confirm);
      self->punchSaved();
    } catch (const tracker::LocalStoreError& failure) {
      // Nothing was recorded; the view still offers the start, and says why.
      engine::note("the start", failure.what());
      self->punchNotSaved(failure, false);
    } catch (...) {
      self->busy_ = false;
      self->requestRender();
      throw;
    }
    self->busy_ = false;
    self->requestRender();
  }(this, confirmNewSession));
}

void RootController::confirmEnd() {
  if (busy_) return;
  busy_ = true;
  requestRender();
  spawn("the end", [](RootController* self) -> awaitable<void> {
    try {
      co_await self->tracker_.end();
      self->punchSaved();
    } catch (const tracker::LocalStoreError& failure) {
      // Nothing was recorded; the day shows as still running, and says why.
      engine::note("the end", failure.what());
      self->punchNotSaved(failure, false);
    } catch (...) {
      self->busy_ = false;
      self->requestRender();
      throw;
    }
    self->busy_ = false;
    self->viewKey_ = ViewKey::Main;
    self->requestRender();
  }(this));
}

// The unsaved copy wins only for the same date and dismissal with a higher count: stored 1 and
// unsaved 2 gives 2. A later dismissal differs in dismissedAt, so the stored record wins again.
std::optional<core::ReminderRecord> RootController::loadReminder() const {
  std::optional<core::ReminderRecord> record;
  if (auto text = store_.load(core::reminderStorageKey)) record = core::parseReminderRecord(*text);
  // A reminder whose count could not be stored still counts for this run, so a full disk
  // does not bring the same reminder every 30 seconds.
  if (record && unsavedReminder_ && record->date == unsavedReminder_->date &&
      record->dismissedAt == unsavedReminder_->dismissedAt && record->sent < unsavedReminder_->sent)
    return unsavedReminder_;
  return record;
}

void RootController::checkReminder() {
  const core::EpochMs now = clock_();
  const RenderInputs d = derive();
  const std::string zone = d.zone.value_or("UTC");
  auto record = loadReminder();
  if (!core::isReminderDue(record, d.view.status, core::Instant(now), std::string_view(zone),
                           d.settings))
    return;
  core::ReminderRecord counted = *record;
  counted.sent += 1;
  try {
    store_.save(core::reminderStorageKey, core::toJson(counted));
    unsavedReminder_.reset();
  } catch (const tracker::LocalStoreError& failure) {
    // Kept for this run, so the count still holds until the store takes it.
    engine::note("keeping the reminder's count", failure.what());
    unsavedReminder_ = counted;
  }
  hostCall("the reminder", platform_.notify(std::string(core::reminderTitle),
                                            std::string(core::reminderBody), {openNoticeAction()}));
}

void RootController::notNow() {
  const RenderInputs d = derive();
  const std::string zone = d.zone.value_or("UTC");
  const core::ReminderRecord dismissed =
      core::dismissReminder(loadReminder(), core::Instant(clock_()), std::string_view(zone));
  try {
    store_.save(core::reminderStorageKey, core::toJson(dismissed));
    unsavedReminder_.reset();
  } catch (const tracker::LocalStoreError& failure) {
    engine::note("keeping the reminder's dismissal", failure.what());
  }
  hideToTray();
}

// `what` is copied, since the caller's text may be gone when the handler runs; `mutable` lets the
// handler move out `work`, which cannot be copied.
void RootController::spawn(std::string_view what, awaitable<void> work) {
  // Started from the event loop, never inline: the caller finishes what it was doing (a
  // render, a state change) before the work sees the controller.
  boost::asio::post(executor_, [executor = executor_, what = std::string(what),
                                work = std::move(work)]() mutable {
    engine::spawnDetached(executor, what, std::move(work));
  });
}

void RootController::punch(std::string_view what, awaitable<void> work, bool fromTray) {
  spawn(what,
        [](RootController* self, std::string what, awaitable<void> work,
           bool fromTray) -> awaitable<void> {
          try {
            co_await std::move(work);
          } catch (const tracker::LocalStoreError& failure) {
            engine::note(what, failure.what());
            self->punchNotSaved(failure, fromTray);
            co_return;
          }
          self->punchSaved();
        }(this, std::string(what), std::move(work), fromTray));
}

void RootController::punchSaved() {
  if (!saveError_) return;
  saveError_.reset();
  requestRender();
}

void RootController::punchNotSaved(const tracker::LocalStoreError& failure, bool fromTray) {
  // The store's message says what went wrong in words fit for the user.
  saveError_ = failure.what();
  if (fromTray)
    openWindow(false);
  else
    requestRender();
}

void RootController::hostCall(std::string_view what, awaitable<void> work) {
  spawn(what, [](std::string what, awaitable<void> work) -> awaitable<void> {
    try {
      co_await std::move(work);
    } catch (const HostRejection& refused) {
      engine::note(what, refused.what());
    }
  }(std::string(what), std::move(work)));
}

// Takes a function, not a started call, so the host is not asked before the call's turn. The flag
// is set here rather than in the drain, which starts later: a show and a tray push from one render
// then share one drain.
void RootController::queueHostCall(std::function<awaitable<void>()> call) {
  hostCalls_.push_back(std::move(call));
  if (drainingHostCalls_) return;
  drainingHostCalls_ = true;
  spawn("the window and tray calls", drainHostCalls());
}

awaitable<void> RootController::drainHostCalls() {
  while (!hostCalls_.empty()) {
    auto call = std::move(hostCalls_.front());
    hostCalls_.pop_front();
    try {
      co_await call();
    } catch (const HostRejection& refused) {
      // Window and tray failures are not the user's to see.
      engine::note("a window or tray call", refused.what());
    }
  }
  drainingHostCalls_ = false;
}

}  // namespace zelk::ui
