/*
 * Builds the screen that settles two rival starts for one day, purely from the view it is given.
 * The start times are first turned into clock texts in one time zone, and those texts are reused
 * in the explanation and the choice cards, so the sentences agree. Picks and the button leave only
 * as handler names; a changed choice shows once a later render passes it in.
 */
#include "ui/conflict_view.h"

#include "core/formats.h"
#include "ui/blocks.h"

namespace zelk::ui {
namespace {

// The whole card is a label around its radio, so a click anywhere on it picks the option. The
// highlight class and the checked flag both come from `selected`, which keeps them in step.
Element choiceCard(const std::string& value, bool selected, const std::string& handler,
                   const std::string& bold, const std::string& small) {
  Element radio = el("input", "choice__radio")
                      .attr("type", "radio")
                      .attr("name", "resolution")
                      .attr("value", value)
                      .flag("checked", selected)
                      .handle("change", handler);
  return el("label", selected ? "choice choice--selected" : "choice")
      .add(
          std::move(radio), el("span", "choice__mark").attr("aria-hidden", "true"),
          el("span", "choice__text").add(span("choice__bold", bold), span("choice__small", small)));
}

}  // namespace

Element render(const ConflictView& input) {
  constexpr bool compact = false;
  core::ZoneName zone = zoneName(input.tz);
  std::string localStart = core::formatClockTime(input.localStartedAt, zone);
  std::optional<std::string> serverStart;
  if (input.serverStartedAt) serverStart = core::formatClockTime(*input.serverStartedAt, zone);
  // Without a server time, "earlier" fills both places: "already began earlier." and "Keep the
  // earlier session". With one they read "already began at 8:30 AM." and "Keep the 8:30 AM
  // session", so only that branch of the explanation ends in "at".
  std::string serverText = serverStart ? *serverStart : "earlier";

  Element explanation =
      el("p", "conflict__text")
          .add(span("", "You started work here at "), span("strong", localStart),
               span("", serverStart
                            ? " while offline, but a session from another device already began at "
                            : " while offline, but a session from another device already began "),
               span("strong", serverText), span("", "."));

  Element choices =
      div("choices")
          .role("radiogroup")
          .label("How should we resolve this?")
          .add(choiceCard("keep", input.choice == ConflictChoice::Keep, "onChooseKeep",
                          "Keep the " + serverText + " session",
                          "Your breaks from this PC are added to it."),
               choiceCard("review", input.choice == ConflictChoice::Review, "onChooseReview",
                          "Ask my manager to review",
                          "Sends your " + localStart + " start as a correction request."));

  Element content = sheet().add(std::move(explanation), std::move(choices));
  if (input.error) content.add(errorLine(*input.error));
  content.add(actionButton({.kind = ButtonKind::Primary,
                            .text = "Resolve",
                            .handler = "onResolve",
                            .block = true,
                            .disabled = input.resolving}));

  Element badge =
      div("conflict-badge").add(icon("swap").label("Two sources to reconcile").role("img"));
  return scene(Theme::Yellow, compact, "conflict")
      .add(topBar({}), title(std::vector<std::string>{"Two starts", "for today"}),
           hero(std::move(badge)), std::move(content));
}

}  // namespace zelk::ui
