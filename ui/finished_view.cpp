/*
 * Draws a finished day from a FinishedView as one scene: the top bar, a status pill, an
 * illustration, and a sheet with the session's span, its totals and the restart button.
 */
#include "ui/finished_view.h"

#include "core/formats.h"
#include "ui/blocks.h"

namespace zelk::ui {
namespace {

// Gives the session's start and end as clock times in the given zone, or an empty text when the
// view has no session.
std::string sessionSpan(const tracker::DayView& view, core::ZoneName zone) {
  if (!view.session) return {};
  std::string end =
      view.session->endedAt ? core::formatClockTime(*view.session->endedAt, zone) : std::string{};
  return core::formatClockTime(view.session->startedAt, zone) + " to " + end;
}

}  // namespace

Element render(const FinishedView& input) {
  constexpr bool compact = true;
  core::ZoneName zone = zoneName(input.tz);
  const tracker::DayView& view = input.view;
  // Handlers are plain names in the tree, so "onAnother" must match the name the controller maps
  // to its callback. The notice takes the sheet's first place, above the heading.
  return scene(Theme::Blue, compact, "finished")
      .add(dayTopBar(true, input.minimizable),
           pills({pill(PillKind::White, {statusDot(StatusDot::Finished), span("", "Finished")})}),
           hero(illustration("resting", 92)),
           sheet().add(
               renderIfAny(input.notice, input.tz), sheetHeading("Day done. Nice work."),
               subText(sessionSpan(view, zone)),
               statTiles(
                   {{.key = "Breaks", .value = core::formatDuration(breakSeconds(view))},
                    {.key = "Working time", .value = core::formatDuration(workingSeconds(view))}}),
               actionButton({.kind = ButtonKind::Outline,
                             .text = "Start another session",
                             .handler = "onAnother",
                             .block = true})));
}

}  // namespace zelk::ui
