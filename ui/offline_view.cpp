/*
 * Draws the working day without a connection: status pills, the estimated timer, the unsent
 * punches and the buttons for a break or the end. The figures come from two inputs: the day view
 * gives the timer and the waiting count, the outbox gives the list, which savedBlock filters and
 * punchLabel words.
 */
#include "ui/offline_view.h"

#include "core/formats.h"
#include "ui/blocks.h"

namespace zelk::ui {

std::string punchLabel(core::PunchAction action) {
  switch (action) {
    case core::PunchAction::Start:
      return "Start Work";
    case core::PunchAction::Break:
      return "Take Break";
    case core::PunchAction::Resume:
      return "Resume Work";
    case core::PunchAction::End:
      return "End Work";
  }
  // Reached only for a value that none of the cases names, which then gets an empty label.
  return {};
}

namespace {

// The punches still to be sent; a start held for the user's decision on a conflict is not.
Element savedBlock(std::span<const tracker::OutboxEntry> outbox, core::ZoneName zone) {
  Element block = div("saved").add(textEl("h2", "saved__heading", "Saved on this PC"));
  Element list = el("ul", "saved__list");
  for (const auto& entry : outbox) {
    if (entry.status != tracker::OutboxStatus::Pending) continue;
    // Keyed by the entry's id, not its position, so an item keeps its identity when earlier
    // punches drop out of the list.
    list.add(el("li", "saved__event")
                 .setKey(entry.id)
                 .add(span("saved__punch", punchLabel(entry.type)),
                      span("saved__time", core::formatClockTime(entry.occurredAt, zone))));
  }
  // The built list is tested, not the outbox: an outbox with one held start and no pending entry
  // is not empty, yet it gives no items, and the note then stands in for an empty list.
  if (list.children.empty()) {
    block.add(
        para("saved__note saved__note--empty", "Everything so far is already on the server."));
  } else {
    block.add(std::move(list));
  }
  return std::move(block).add(para("saved__note",
                                   "We will send these as soon as you are back online. Nothing "
                                   "is lost if you close the app or restart."));
}

}  // namespace

Element render(const OfflineView& input) {
  constexpr bool compact = false;
  core::ZoneName zone = zoneName(input.tz);
  const tracker::DayView& view = input.view;

  Element statusPills =
      pills({pill(PillKind::White, {statusDot(StatusDot::Working), span("", "Working")})});
  // The pill is left out at zero; with a pendingCount of 2 it ends in "· 2".
  if (view.pendingCount > 0) {
    statusPills.add(
        pill(PillKind::Yellow,
             {icon("sync"), span("", "Waiting to sync · " + std::to_string(view.pendingCount))}));
  }

  // A vector, because the bar holds one or two items: the Minimize button is left out when the
  // window cannot be hidden.
  std::vector<Element> actions;
  actions.push_back(pill(PillKind::Plain, {icon("offline"), span("", "Offline")})
                        .attr("class", "pill pill--offline-label"));
  if (input.minimizable)
    actions.push_back(iconButton(
        {.icon = "minimize", .name = "Minimize to tray", .handler = "onMinimize"}, compact));

  return scene(Theme::Navy, compact, "offline")
      .add(topBar(std::move(actions)), std::move(statusPills),
           hero(illustration("offline-typing", 190)),
           sheet().add(errorLineIfAny(input.saveError), renderIfAny(input.notice, input.tz),
                       div("estimate")
                           .add(timer(core::formatTimer(workingSeconds(view)), true),
                                span("estimate__label", "estimated")),
                       savedBlock(input.outbox, zone),
                       buttonRow({actionButton({.kind = ButtonKind::Primary,
                                                .text = "Take Break",
                                                .handler = "onBreak",
                                                .wide = true}),
                                  actionButton({.kind = ButtonKind::Dark,
                                                .text = "End Work",
                                                .handler = "onEnd"})})));
}

}  // namespace zelk::ui
