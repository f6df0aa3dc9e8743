/*
 * Builds the element tree for the day before work starts from the view's values, naming a handler
 * for each button.
 */
#include "ui/not_started_view.h"

#include "core/formats.h"
#include "ui/blocks.h"

namespace zelk::ui {

Element render(const NotStartedView& view) {
  constexpr bool compact = false;
  // One zone serves both the date and the greeting, so the two agree on the local day and hour of
  // nowMs.
  core::ZoneName zone = zoneName(view.tz);
  // While busy is set the Start Work button is disabled, so a second tap cannot begin another
  // start; "Not now" is not tied to it.
  return scene(Theme::Yellow, compact, "not-started")
      .add(topBar({iconButton({.icon = "hours", .name = "My hours", .handler = "onHours"}, compact),
                   iconButton({.icon = "close", .name = "Close", .handler = "onNotNow"}, compact)}),
           greeting(core::formatLongDate(view.nowMs, zone), core::greetingFor(view.nowMs, zone)),
           hero(illustration("waving", 80), true),
           sheet().add(errorLineIfAny(view.saveError), renderIfAny(view.notice, view.tz),
                       sheetHeading("Ready to start your work?"),
                       subText("Your timer starts only when you tap Start Work."),
                       actionButton({.kind = ButtonKind::Primary,
                                     .text = "Start Work",
                                     .handler = "onStart",
                                     .block = true,
                                     .disabled = view.busy,
                                     .lead = playBadge(28)}),
                       linkButton("Not now", "onNotNow")));
}

}  // namespace zelk::ui
