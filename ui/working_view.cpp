/*
 * Turns the day's projected figures into the element tree shown while work is running. An offline
 * input is handed to the offline view before anything is built here; otherwise the bar, pills,
 * picture and sheet are assembled in display order. Nothing is kept between calls. The timer shows
 * the working seconds already in the day view, and nowMs supplies only the date, so the timer
 * advances only when the caller passes a newly projected day.
 */
#include "ui/working_view.h"

#include "core/formats.h"
#include "ui/blocks.h"
#include "ui/offline_view.h"

namespace zelk::ui {
namespace {

// "Mon, 3 Mar" reads "Mon 3 Mar" in the pill.
std::string withoutFirstComma(std::string text) {
  auto comma = text.find(',');
  // Text without a comma passes through unchanged; later commas stay.
  if (comma != std::string::npos) text.erase(comma, 1);
  return text;
}

// A pendingCount of 2 gives "Waiting to sync · 2"; zero gives the check mark.
Element footLine(const tracker::DayView& view) {
  // "Synced just now" says only that nothing is waiting, whenever the last exchange was.
  Element status = view.pendingCount > 0
                       ? el("span", "foot__status")
                             .add(icon("sync"), span("", "Waiting to sync · " +
                                                             std::to_string(view.pendingCount)))
                       : el("span", "foot__status").add(icon("check"), span("", "Synced just now"));
  return div("foot").add(std::move(status),
                         button("foot__link", "onDashboard").setText("Open web dashboard"));
}

}  // namespace

Element render(const WorkingView& input) {
  if (!input.online) {
    // Fields are copied by name, so one added to WorkingView reaches the offline view only if it
    // is also passed here.
    return render(OfflineView{.tz = input.tz,
                              .nowMs = input.nowMs,
                              .view = input.view,
                              .outbox = input.outbox,
                              .minimizable = input.minimizable,
                              .notice = input.notice,
                              .saveError = input.saveError});
  }
  constexpr bool compact = true;
  // One zone serves both the date pill and the start time, so the two agree.
  core::ZoneName zone = zoneName(input.tz);
  const tracker::DayView& view = input.view;

  // A day without totals shows zero durations, and one without a session an empty start and "· 0".
  // Break time comes from the totals but the break count from the session, so one can be present
  // without the other.
  return scene(Theme::Blue, compact, "working")
      .add(dayTopBar(true, input.minimizable),
           pills({pill(PillKind::White, {statusDot(StatusDot::Working), span("", "Working")}),
                  pill(PillKind::Plain,
                       {span("", withoutFirstComma(core::formatShortDate(input.nowMs, zone)))})}),
           hero(illustration("typing", 92)),
           sheet().add(errorLineIfAny(input.saveError), renderIfAny(input.notice, input.tz),
                       label("Working for"), timer(core::formatTimer(workingSeconds(view))),
                       statTiles({{.key = "Started",
                                   .value = core::formatClockTime(sessionStart(view), zone)},
                                  {.key = "Breaks so far",
                                   .value = core::formatDuration(breakSeconds(view)),
                                   .small = "· " + std::to_string(breakCount(view))}}),
                       buttonRow({actionButton({.kind = ButtonKind::Primary,
                                                .text = "Take Break",
                                                .handler = "onBreak",
                                                .wide = true,
                                                .lead = icon("cup")}),
                                  actionButton({.kind = ButtonKind::Dark,
                                                .text = "End Work",
                                                .handler = "onEnd",
                                                .lead = icon("stop")})}),
                       footLine(view)));
}

}  // namespace zelk::ui
