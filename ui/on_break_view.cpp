/*
 * Draws the running break: how long it has lasted, when it began, the time worked so far and the
 * way back to work. openBreak picks the break and breakElapsedSeconds measures it against nowMs.
 * With no open break, render shows a zero timer and an empty start time.
 */
#include "ui/on_break_view.h"

#include <algorithm>

#include "core/formats.h"
#include "ui/blocks.h"

namespace zelk::ui {
namespace {

// The first break of the session that has not ended.
const core::BreakInterval* openBreak(const tracker::DayView& view) {
  if (!view.session) return nullptr;
  // The result points into the view's own session, so it is good only as long as that view is.
  for (const auto& pause : view.session->breaks) {
    if (core::isOpen(pause.endedAt)) return &pause;
  }
  return nullptr;
}

double breakElapsedSeconds(const core::BreakInterval* pause, core::EpochMs nowMs) {
  if (pause == nullptr) return 0;
  auto start = core::parseInstant(pause->startedAt);
  // An unreadable start time or an implausible span counts as zero rather than as a wild figure.
  if (!start || !core::isPlausibleSpan(*start, nowMs)) return 0;
  // Dividing by 1000.0 keeps the fraction: a start 90500 ms ago gives 90.5. A start later than
  // nowMs is held at 0.
  return std::max<double>(0, static_cast<double>(nowMs - *start) / 1000.0);
}

}  // namespace

Element render(const OnBreakView& input) {
  constexpr bool compact = true;
  core::ZoneName zone = zoneName(input.tz);
  const tracker::DayView& view = input.view;
  const core::BreakInterval* pause = openBreak(view);
  // Without a session the count falls back to 1, so the pill reads "Break 1 today".
  int count = view.session ? breakCount(view) : 1;

  Element statusPills =
      pills({pill(PillKind::White, {statusDot(StatusDot::OnBreak), span("", "On Break")}),
             pill(PillKind::Plain, {span("", "Break " + std::to_string(count) + " today")})});
  if (!input.online) {
    statusPills.add(pill(PillKind::Yellow, {icon("offline"), span("", "Offline")})
                        .attr("class", "pill pill--yellow pill--on-white"));
  }

  return scene(Theme::Yellow, compact, "on-break")
      .add(
          dayTopBar(false, input.minimizable), std::move(statusPills),
          hero(illustration("coffee", 84)),
          sheet().add(
              errorLineIfAny(input.saveError), renderIfAny(input.notice, input.tz),
              label("On break for"),
              timer(core::formatTimer(breakElapsedSeconds(pause, input.nowMs))),
              statTiles(
                  {{.key = "Break started",
                    .value = pause ? core::formatClockTime(pause->startedAt, zone) : std::string{}},
                   {.key = "Worked so far", .value = core::formatDuration(workingSeconds(view))}},
                  true),
              actionButton({.kind = ButtonKind::Primary,
                            .text = "Resume Work",
                            .handler = "onResume",
                            .block = true,
                            .lead = playBadge()}),
              linkButton("End work for today", "onEnd", true)));
}

}  // namespace zelk::ui
