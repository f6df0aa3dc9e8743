// zelk-view-gallery: the browser face serving real views with fixed, realistic inputs, for
// the page's browser tests, its screenshots and the motion benchmark. The page address picks
// the view (/?k=KEY&view=working); the view is rendered again every 250 ms, as a busy
// controller would, and sent as the engine sends it (ui/render_stream.h): the whole tree
// first, then only what changed.
//
// The clock stands still at Wednesday 5 March 2025, 14:17:05 London time, so that every
// screenshot of a view is the same; &clock=live lets it run on from there.
//
// Views: sign-in, sign-in-error, not-started, working, on-break, on-break-offline, finished,
// confirm-end, offline, conflict, hours, settings, settings-away (with the rows about time
// away), settings-browser (as the browser face shows them), away, away-end, forgotten.
// sign-in: a submit is answered with the error line "submitted EMAIL / N characters".
// settings: the switch flips launch at login. conflict: the cards choose. hours: the day
// headers expand and collapse.
#include "core/instant.h"
#include "core/session.h"
#include "host/browser/browser_face.h"
#include "host/browser/launcher_page.h"
#include "tracker/day_view.h"
#include "tracker/outbox.h"
#include "ui/away_view.h"
#include "ui/confirm_end_view.h"
#include "ui/conflict_view.h"
#include "ui/finished_view.h"
#include "ui/hours_view.h"
#include "ui/not_started_view.h"
#include "ui/offline_view.h"
#include "ui/on_break_view.h"
#include "ui/render_stream.h"
#include "ui/settings_view.h"
#include "ui/sign_in_view.h"
#include "ui/window_size.h"
#include "ui/working_view.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <iostream>
#include <map>

namespace json = boost::json;
using namespace zelk;
using namespace zelk::host::browser;

namespace {

const std::string zone = "Europe/London";
// London is on GMT in March, so this UTC time is also the wall-clock time there.
const core::EpochMs galleryNow = *core::parseInstant("2025-03-05T14:17:05Z");

// The text must be a well-formed instant, because the parsed result is dereferenced without a
// test.
core::EpochMs at(std::string_view isoTime) {
  return *core::parseInstant(isoTime);
}

// The value of one parameter of the page's query, or empty text.
std::string queryValue(const std::string& query, const std::string& name) {
  std::string::size_type from = 0;
  while (from < query.size()) {
    // Each turn ends with `from` on the next '&', which is skipped here. "?k=KEY&view=working" is
    // thus read as "k=KEY", then "view=working".
    if (query[from] == '?' || query[from] == '&') ++from;
    auto end = query.find('&', from);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(from, end - from);
    // The name must stand at the start of the pair and be followed by '=', so "view" does not
    // match "preview=x". The first match wins, and its value is returned as written, without
    // percent-decoding.
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    from = end;
  }
  return {};
}

// Leaving out `endedAt` makes a session that is still running.
core::Session session(std::string startedAt, std::vector<core::BreakInterval> breaks,
                      std::optional<std::string> endedAt = std::nullopt) {
  core::Session s;
  // The id is built before `startedAt` is moved from; sessions with different start times get
  // different ids.
  s.id = "s-" + startedAt;
  s.startedAt = std::move(startedAt);
  s.endedAt = std::move(endedAt);
  s.breaks = std::move(breaks);
  return s;
}

// The totals are taken at `now`, so a caller showing a day that has ended passes its end time
// instead, as the finished view does.
tracker::DayView day(core::WorkStatus status, core::Session s, core::EpochMs now,
                     int pendingCount = 0) {
  return {.status = status,
          .session = s,
          .totals = core::sessionTotals(s, core::formatInstant(now)),
          .pendingCount = pendingCount};
}

// Today's session: started at 8:58, a lunch break from 12:00 to 12:30.
core::Session workingToday() {
  return session("2025-03-05T08:58:00Z", {{"2025-03-05T12:00:00Z", "2025-03-05T12:30:00Z"}});
}

// The second break has no end, so it is the running one; at the fixed clock of 14:17:05 it has
// lasted 22 minutes and 5 seconds.
core::Session onBreakToday() {
  return session("2025-03-05T08:58:00Z", {{"2025-03-05T12:00:00Z", "2025-03-05T12:30:00Z"},
                                          {"2025-03-05T13:55:00Z", std::nullopt}});
}

tracker::OutboxEntry pending(std::string id, core::PunchAction type, std::string occurredAt) {
  tracker::OutboxEntry entry;
  entry.id = std::move(id);
  entry.type = type;
  entry.occurredAt = std::move(occurredAt);
  return entry;
}

// Monday and Tuesday of this week, then today's running session.
std::vector<core::Session> week() {
  // Tuesday has two sessions, 9:05 to 13:40 and 15:00 to 17:20, so the hours view also gets a day
  // made of more than one.
  return {session("2025-03-03T08:45:00Z", {{"2025-03-03T12:15:00Z", "2025-03-03T12:45:00Z"}},
                  "2025-03-03T17:15:00Z"),
          session("2025-03-04T09:05:00Z", {{"2025-03-04T12:30:00Z", "2025-03-04T13:00:00Z"}},
                  "2025-03-04T13:40:00Z"),
          session("2025-03-04T15:00:00Z", {}, "2025-03-04T17:20:00Z"), workingToday()};
}

// The state of one connected page. What the user changes through events has to be kept here,
// because render builds the tree from scratch each time.
struct Page {
  std::string view;
  bool liveClock = false;
  ui::SignInView signIn;
  ui::SettingsView settings{.name = "Ada Lovelace", .email = "ada@example.com", .autostart = false};
  ui::ConflictChoice choice = ui::ConflictChoice::Keep;
  ui::HoursExpansion expanded;
  // Compares each tree with what this page was sent before, so it cannot be shared between pages.
  ui::RenderStream stream;
};

// Keeps one Page per connection and redraws it on a hello or event message and on every timer
// tick. Each of these ends in render, which picks the tree by view name, passes it through the
// page's stream and sends what the stream returns.
class Gallery final : public PageHandler {
 public:
  explicit Gallery(PageHandlerContext& context)
      : context_(context), tick_(context.loop), started_(std::chrono::steady_clock::now()) {
    schedule();
  }
  // A wait cancelled here completes with an error, and the handler then returns before it touches
  // this object.
  ~Gallery() override { tick_.cancel(); }

  // Nothing is stored yet, because the view to show only arrives with the page's hello.
  void pageConnected(PageId) override {}
  // Removing the entry also takes the page out of the timer's rounds.
  void pageDisconnected(PageId id) override { pages_.erase(id); }

  void pageMessage(PageId id, std::string_view text) override {
    boost::system::error_code ec;
    json::value value = json::parse(text, ec);
    // Text that is not a JSON object is dropped without an answer.
    if (ec || !value.is_object()) return;
    const json::object& m = value.as_object();
    // A missing member and one that is not a string both read as empty text, so the code below
    // needs no checks of its own.
    auto textOf = [](const json::object& o, std::string_view name) {
      const json::value* v = o.if_contains(name);
      return v && v->is_string() ? std::string(v->as_string()) : std::string();
    };
    std::string type = textOf(m, "type");
    if (type == "hello") {
      std::string query = textOf(m, "query");
      Page& page = pages_[id];
      // A page that says hello has no tree yet, so the stream starts over and sends a whole one.
      // On a repeated hello the other state, such as the switch and the expanded days, is kept.
      page.stream.reset();
      page.view = queryValue(query, "view");
      if (page.view.empty()) page.view = "sign-in";
      if (page.view == "sign-in-error") page.signIn.error = "Email or password is incorrect.";
      page.liveClock = queryValue(query, "clock") == "live";
      render(id);
      return;
    }
    // Looked up with find rather than [], so that an event arriving before the hello is ignored
    // instead of creating a page.
    auto found = pages_.find(id);
    if (type != "event" || found == pages_.end()) return;
    Page& page = found->second;
    std::string handler = textOf(m, "handler");
    if (handler == "onSubmit") {
      const json::value* fields = m.if_contains("fields");
      if (fields && fields->is_object()) {
        page.signIn.error = "submitted " + textOf(fields->as_object(), "email") + " / " +
                            std::to_string(textOf(fields->as_object(), "password").size()) +
                            " characters";
      }
    } else if (handler == "onAutostart") {
      // Only the text "true" switches it on; a missing value or a JSON boolean reads as empty text
      // and switches it off.
      page.settings.autostart = textOf(m, "value") == "true";
    } else if (handler == "onChooseKeep") {
      page.choice = ui::ConflictChoice::Keep;
    } else if (handler == "onChooseReview") {
      page.choice = ui::ConflictChoice::Review;
    } else if (handler == "onToggleDay") {
      // Uses the same hoursView as the drawing does, so the toggle works on the days and the
      // expansion the page is showing.
      page.expanded = ui::toggleDay(hoursView(page, nowOf(page)), textOf(m, "value"));
    }
    // Answers at once instead of leaving the change to the next tick. An unknown handler changes
    // nothing but still passes through here.
    render(id);
  }

 private:
  void schedule() {
    // The timer fires once per wait, so the handler arms it again after rendering; the 250 ms
    // count from the end of one round to the start of the next.
    tick_.expires_after(std::chrono::milliseconds(250));
    tick_.async_wait([this](boost::system::error_code ec) {
      if (ec) return;
      // The ids come from the map itself, so the lookup in render inserts nothing while this loop
      // runs.
      for (const auto& [id, page] : pages_) render(id);
      schedule();
    });
  }

  core::EpochMs nowOf(const Page& page) const {
    if (!page.liveClock) return galleryNow;
    using namespace std::chrono;
    // Counted from the creation of the gallery, not from the page's hello, so live pages agree: 90
    // seconds after the start they show 14:18:35. The steady clock keeps this independent of
    // changes to the system time.
    return galleryNow + duration_cast<milliseconds>(steady_clock::now() - started_).count();
  }

  static ui::HoursView hoursView(const Page& page, core::EpochMs now) {
    return {.tz = zone,
            .nowMs = now,
            .load = {.state = ui::HoursLoad::State::Loaded, .sessions = week()},
            .expanded = page.expanded};
  }

  void render(PageId id) {
    // [] would create an entry for an unknown id, so callers pass only ids that are already in the
    // map.
    Page& page = pages_[id];
    core::EpochMs now = nowOf(page);
    const std::string& view = page.view;
    ui::Element tree;
    // Stays in force for the views that set no size of their own: working, both breaks, finished,
    // both away questions and forgotten.
    ui::WindowSize size = ui::sizeDay;
    if (view == "not-started") {
      tree = ui::render(ui::NotStartedView{.tz = zone, .nowMs = now});
      size = ui::sizeNotStarted;
    } else if (view == "working") {
      tree = ui::render(ui::WorkingView{
          .tz = zone, .nowMs = now, .view = day(core::WorkStatus::Working, workingToday(), now)});
    } else if (view == "on-break" || view == "on-break-offline") {
      tree = ui::render(ui::OnBreakView{.tz = zone,
                                        .nowMs = now,
                                        .view = day(core::WorkStatus::OnBreak, onBreakToday(), now),
                                        .online = view == "on-break"});
    } else if (view == "finished") {
      core::Session done = workingToday();
      // The end lies after the fixed clock, so the totals are taken at 17:02 and not at `now`: 8
      // hours 4 minutes since 8:58, of which 30 minutes were lunch.
      done.endedAt = "2025-03-05T17:02:00Z";
      tree = ui::render(ui::FinishedView{
          .tz = zone, .view = day(core::WorkStatus::Finished, done, at("2025-03-05T17:02:00Z"))});
    } else if (view == "confirm-end") {
      tree = ui::render(ui::ConfirmEndView{
          .tz = zone, .nowMs = now, .view = day(core::WorkStatus::Working, workingToday(), now)});
      size = ui::sizeFull;
    } else if (view == "offline") {
      // Started, took and ended a break while the service could not be reached.
      core::Session offlineDay = workingToday();
      // These entries repeat the times of workingToday, and their number is the pending count of 3
      // passed below; change them together.
      std::vector<tracker::OutboxEntry> saved{
          pending("e1", core::PunchAction::Start, "2025-03-05T08:58:00.000Z"),
          pending("e2", core::PunchAction::Break, "2025-03-05T12:00:00.000Z"),
          pending("e3", core::PunchAction::Resume, "2025-03-05T12:30:00.000Z")};
      tree = ui::render(ui::WorkingView{.tz = zone,
                                        .nowMs = now,
                                        .view = day(core::WorkStatus::Working, offlineDay, now, 3),
                                        .online = false,
                                        .outbox = saved});
      size = ui::sizeFull;
    } else if (view == "conflict") {
      tree = ui::render(ui::ConflictView{.localStartedAt = "2025-03-05T09:10:00.000Z",
                                         .serverStartedAt = "2025-03-05T08:30:00Z",
                                         .tz = zone,
                                         .choice = page.choice});
      size = ui::sizeFull;
    } else if (view == "hours") {
      tree = ui::render(hoursView(page, now));
      size = ui::sizeHours;
    } else if (view == "settings") {
      tree = ui::render(page.settings);
      size = ui::sizeSettings;
    } else if (view == "settings-away" || view == "settings-browser") {
      // Works on a copy, so the rows about time away do not stay in the page's own settings, while
      // the state of the switch is still shown.
      ui::SettingsView settings = page.settings;
      settings.away = ui::SettingsView::Away{view == "settings-away", {}};
      tree = ui::render(settings);
      size = ui::sizeSettings;
    } else if (view == "away" || view == "away-end") {
      core::AwayQuestion question{at("2025-03-05T12:05:00Z"), at("2025-03-05T12:40:00Z"),
                                  view == "away-end"};
      // Replaces the 12:05 to 12:40 question with one that runs up to `now`: 47 minutes 5 seconds
      // at the fixed clock, and growing on a live one.
      if (view == "away-end") question = {at("2025-03-05T13:30:00Z"), now, true};
      tree = ui::render(ui::AwayView{zone, now, {"gallery", question, std::nullopt}});
    } else if (view == "forgotten") {
      // Of the last two members one is filled and the other empty: here the forgotten end, in the
      // branch above the question.
      tree = ui::render(ui::AwayView{
          zone, now, {"gallery", std::nullopt, core::ForgottenEnd{at("2025-03-04T17:45:00Z")}}});
    } else {
      // Reached by both sign-in views, which differ only in the error text set at the hello, and
      // by any name not matched above.
      tree = ui::render(page.signIn);
      size = ui::sizeSignedOut;
    }
    // An empty result means there is nothing to send, so the frequent ticks need not cause
    // traffic.
    if (auto message = page.stream.update(std::move(tree), size))
      context_.pages.sendTo(id, std::move(*message));
  }

  PageHandlerContext context_;
  boost::asio::steady_timer tick_;
  std::chrono::steady_clock::time_point started_;
  // Holds an entry from a page's hello until it disconnects.
  std::map<PageId, Page> pages_;
};

}  // namespace

int main() {
  try {
    BrowserFace face(
        {.stopOnSignals = true, .launcherFolder = launcherFolder()},
        [](PageHandlerContext& context) { return std::make_unique<Gallery>(context); });
    face.listen();
    // Printed only once listen has returned, and flushed by endl, because run then blocks and a
    // reader on a pipe would otherwise wait for the address.
    std::cout << "open " << face.pageAddress() << std::endl;
    std::cout << "  or " << face.launcherAddress() << std::endl;
    face.run();
  } catch (const std::exception& e) {
    std::cerr << "zelk-view-gallery: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
