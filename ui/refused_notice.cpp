/*
 * Builds the notice about punches the server turned down: one row per punch with its label, local
 * time and reason, then the buttons. The punches are read through a span, so the tracker's list
 * must stay alive and unchanged during the call. An empty list is filtered out beforehand by
 * renderIfAny.
 */
#include "ui/refused_notice.h"

#include "core/formats.h"
#include "ui/blocks.h"
#include "ui/offline_view.h"

namespace zelk::ui {

// An absent code equals none of these literals, so it ends at the general sentence, just as an
// unknown code does.
std::string refusedReason(const std::optional<std::string>& code) {
  if (code == "CONFIRM_REQUIRED") return "The day was already finished on the server.";
  if (code == "NOT_WORKING") return "No session was running on the server.";
  if (code == "NOT_ON_BREAK") return "No break was running on the server.";
  if (code == "ALREADY_STARTED") return "A session was already running on the server.";
  // The service's own bounds: a punch stamped by a clock far in the past, a runaway break count.
  if (code == "OUT_OF_RANGE") return "Its time was too far in the past for the server.";
  if (code == "TOO_MANY_BREAKS") return "That session already had too many breaks.";
  return "The server did not accept it.";
}

Element render(const RefusedNotice& notice, const Zone& tz) {
  const core::ZoneName zone = zoneName(tz);
  Element list = el("ul", "notice__list");
  for (const auto& refused : notice.punches) {
    list.add(el("li", "notice__punch")
                 .setKey(refused.punch.id)
                 .add(div("notice__line")
                          .add(span("notice__label", punchLabel(refused.punch.type)),
                               span("notice__time",
                                    core::formatClockTime(refused.punch.occurredAt, zone))),
                      para("notice__why", refusedReason(refused.code))));
  }
  const bool one = notice.punches.size() == 1;
  // The status role lets assistive technology announce the notice without moving the focus.
  Element block = div("notice").role("status").add(
      textEl("h2", "notice__heading",
             one ? "This punch was not recorded" : "These punches were not recorded"),
      std::move(list));
  // Both branches offer a button bound to "onAcknowledgeRefused", so the notice can be dismissed
  // either way; only its rank and wording change.
  if (notice.offerNewSession) {
    block.add(para("notice__hint",
                   "Your start came after the day had ended. You can still "
                   "record it as another session."),
              div("notice__actions")
                  .add(button("notice__button notice__button--primary", "onRecordRefused")
                           .setText("Record as another session"),
                       button("notice__button", "onAcknowledgeRefused").setText("Dismiss")));
  } else {
    block.add(div("notice__actions")
                  .add(button("notice__button notice__button--primary", "onAcknowledgeRefused")
                           .setText("Got it")));
  }
  return block;
}

}  // namespace zelk::ui
