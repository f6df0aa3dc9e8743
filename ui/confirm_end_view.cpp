/*
 * Works out the day's figures as if it ended at nowMs and draws them above the Cancel and End Work
 * buttons. Nothing is ended here: the buttons only name the handlers to call.
 */
#include "ui/confirm_end_view.h"

#include "core/formats.h"
#include "ui/blocks.h"

namespace zelk::ui {

core::SessionTotals closingTotals(const tracker::DayView& view, core::EpochMs nowMs) {
  if (!view.session) return core::SessionTotals{.asOf = core::formatInstant(nowMs)};
  std::string now = core::formatInstant(nowMs);
  // Works on a copy, so the view's own session stays open. One text serves as the end of both the
  // session and its open breaks: at 17:00 a break open since 16:50 goes in as 16:50 to 17:00,
  // while finished breaks keep their ends.
  core::Session closing = *view.session;
  closing.endedAt = now;
  for (auto& pause : closing.breaks) {
    if (core::isOpen(pause.endedAt)) pause.endedAt = now;
  }
  return core::sessionTotals(closing, nowMs);
}

namespace {

Element keyValue(const std::string& key, const std::string& value) {
  return div("kv").add(span("kv__key", key), span("kv__value", value));
}

}  // namespace

Element render(const ConfirmEndView& input) {
  constexpr bool compact = false;
  core::ZoneName zone = zoneName(input.tz);
  core::SessionTotals closing = closingTotals(input.view, input.nowMs);
  // "Ending at" uses the same nowMs as the totals, so the rows agree with each other. While busy
  // is set only End Work is disabled, which prevents a second punch; Cancel stays usable.
  return scene(Theme::Crimson, compact, "confirm-end")
      .add(topBarWithBack("onBack", compact), title("End work for today?"),
           hero(illustration("resting", 170)),
           sheet().add(
               div("kv-list").add(
                   keyValue("Started", core::formatClockTime(sessionStart(input.view), zone)),
                   keyValue("Ending at", core::formatClockTime(input.nowMs, zone)),
                   keyValue("Total duration", core::formatDuration(closing.totalSeconds)),
                   keyValue("Total break time",
                            "\u2212 " + core::formatDuration(closing.breakSeconds))),
               div("total").add(span("total__key", "Working time"),
                                span("total__value", core::formatDuration(closing.workingSeconds))),
               buttonRow({actionButton(
                              {.kind = ButtonKind::Outline, .text = "Cancel", .handler = "onBack"}),
                          actionButton({.kind = ButtonKind::Danger,
                                        .text = "End Work",
                                        .handler = "onConfirm",
                                        .disabled = input.busy})})));
}

}  // namespace zelk::ui
