/*
 * Words the question that AwayQuestions leaves on return and lays it out as a scene. The render
 * function first picks the branch: a forgotten end gives a crimson scene with two answers, a
 * stretch away gives a yellow one with two or three. Times are turned into text in the zone passed
 * in, and nothing is kept between calls.
 */
#include "ui/away_view.h"

#include "core/calendar.h"
#include "core/formats.h"
#include "ui/blocks.h"

namespace zelk::ui {
namespace {

// The day before a YYYY-MM-DD date, read through noon of that day in UTC: plain calendar
// arithmetic, like the week's start.
std::string dayBefore(const std::string& date) {
  // For "2024-03-01" this is noon on 1 March; 24 hours less is noon on 29 February, and UTC has no
  // clock change to shift it.
  const auto noon = core::parseInstant(date + "T12:00:00Z");
  if (!noon) return {};
  return core::localDate(*noon - 24LL * 3600 * 1000, std::string_view("UTC"));
}

// The prompt's id travels as the button's value, since AwayQuestions::answer turns down an id that
// is not the question shown now.
Element answerButton(ButtonKind kind, std::string text, std::string handler,
                     const std::string& id) {
  return actionButton(
             {.kind = kind, .text = std::move(text), .handler = std::move(handler), .block = true})
      .attr("value", id);
}

}  // namespace

std::string awayTitle(const core::AwayQuestion& question, Zone tz) {
  return "You were away " + core::formatClockTime(question.fromMs, zoneName(tz)) + " \u2013 " +
         core::formatClockTime(question.toMs, zoneName(tz));
}

std::string lastHereLine(const core::ForgottenEnd& end, core::EpochMs nowMs, Zone tz) {
  const core::ZoneName zone = zoneName(tz);
  const std::string then = core::localDate(end.lastSeenMs, zone);
  const std::string today = core::localDate(nowMs, zone);
  std::string day;
  // Calendar dates are compared, not elapsed time: last seen at 23:50 and asked at 00:10 reads
  // "yesterday" after only twenty minutes.
  if (then == today)
    day = "today";
  else if (then == dayBefore(today))
    day = "yesterday";
  else
    day = "on " + core::formatLongDate(end.lastSeenMs, zone);
  return "You were last here at " + core::formatClockTime(end.lastSeenMs, zone) + " " + day + ".";
}

std::string endThenQuestion(const core::ForgottenEnd& end, Zone tz) {
  return "End that session at " + core::formatClockTime(end.lastSeenMs, zoneName(tz)) + "?";
}

Element render(const AwayView& input) {
  constexpr bool compact = false;
  const AwayPrompt& prompt = input.prompt;
  if (prompt.forgotten) {
    const core::ForgottenEnd& end = *prompt.forgotten;
    return scene(Theme::Crimson, compact, "away")
        .add(topBar({}), title(lastHereLine(end, input.nowMs, input.tz)),
             hero(illustration("resting", 76)),
             sheet().add(sheetHeading(endThenQuestion(end, input.tz)),
                         div("away-answers")
                             .add(answerButton(ButtonKind::Primary, "End it then", "onForgottenEnd",
                                               prompt.id),
                                  answerButton(ButtonKind::Outline, "It is still running",
                                               "onForgottenKeep", prompt.id))));
  }
  // Relies on a prompt without a forgotten end carrying an away question, as
  // AwayQuestions::current builds it.
  const core::AwayQuestion& away = *prompt.away;
  Element answers =
      div("away-answers")
          .add(answerButton(ButtonKind::Primary, "Record as a break", "onAwayBreak", prompt.id),
               answerButton(ButtonKind::Outline, "Keep as work", "onAwayKeep", prompt.id));
  // Work would end where the stretch began, not at the return. The condition matches
  // AwayQuestions::answer, which refuses EndWork unless offerEnd is set.
  if (away.offerEnd)
    answers.add(linkButton("End work at " + core::formatClockTime(away.fromMs, zoneName(input.tz)),
                           "onAwayEnd")
                    .attr("value", prompt.id));
  return scene(Theme::Yellow, compact, "away")
      .add(topBar({}), title(awayTitle(away, input.tz)), hero(illustration("coffee", 76)),
           sheet().add(sheetHeading("How should this time count?"), std::move(answers)));
}

}  // namespace zelk::ui
