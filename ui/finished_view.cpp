/*
 * Draws the finished day from its input alone. The optional day totals steer two helpers alike:
 * when present, the time span gains a session number and the figures split into session and day;
 * when absent, the one session's figures stand alone. A save error and a refusal notice come above
 * the heading, so they are met first.
 */
#include "ui/finished_view.h"

#include "core/formats.h"
#include "ui/blocks.h"

namespace zelk::ui {
namespace {

// With totals of 2 sessions the line reads like "Session 2 today: 1:00 PM to 4:00 PM"; without
// totals only the span remains. No session gives an empty text.
std::string sessionSpan(const tracker::DayView& view, core::ZoneName zone,
                        const std::optional<DayTotals>& today) {
  if (!view.session) return {};
  std::string end =
      view.session->endedAt ? core::formatClockTime(*view.session->endedAt, zone) : std::string{};
  std::string span = core::formatClockTime(view.session->startedAt, zone) + " to " + end;
  // The session just ended is the day's latest.
  if (today) return "Session " + std::to_string(today->sessions) + " today: " + span;
  return span;
}

// A day of several sessions shows this session's figures beside the day's, so that they
// are not read as the day's.
std::vector<StatTile> figures(const tracker::DayView& view, const std::optional<DayTotals>& today) {
  // The breaks are this session's even when day totals are shown. With 2 hours worked earlier and
  // 3 now, "This session" shows 3 hours and "Today" 5; without totals a single "Working time" tile
  // shows the 3.
  std::vector<StatTile> tiles{{.key = "Breaks", .value = core::formatDuration(breakSeconds(view))}};
  if (!today) {
    tiles.push_back({.key = "Working time", .value = core::formatDuration(workingSeconds(view))});
    return tiles;
  }
  tiles.push_back({.key = "This session", .value = core::formatDuration(workingSeconds(view))});
  tiles.push_back({.key = "Today", .value = core::formatDuration(today->workingSeconds)});
  return tiles;
}

}  // namespace

Element render(const FinishedView& input) {
  constexpr bool compact = true;
  core::ZoneName zone = zoneName(input.tz);
  const tracker::DayView& view = input.view;
  return scene(Theme::Blue, compact, "finished")
      .add(dayTopBar(true, input.minimizable),
           pills({pill(PillKind::White, {statusDot(StatusDot::Finished), span("", "Finished")})}),
           hero(illustration("resting", 92)),
           sheet().add(errorLineIfAny(input.saveError), renderIfAny(input.notice, input.tz),
                       sheetHeading("Day done. Nice work."),
                       subText(sessionSpan(view, zone, input.today)),
                       statTiles(figures(view, input.today)),
                       actionButton({.kind = ButtonKind::Outline,
                                     .text = "Start another session",
                                     .handler = "onAnother",
                                     .block = true})));
}

}  // namespace zelk::ui
