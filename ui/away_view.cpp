#include "ui/away_view.h"

#include "core/calendar.h"
#include "core/formats.h"
#include "ui/blocks.h"

namespace zelk::ui {
namespace {

// The day before a YYYY-MM-DD date, read through noon of that day in UTC: plain calendar
// arithmetic, like the week's start.
std::string dayBefore(const std::string& date) {
  const auto noon = core::parseInstant(date + "T12:00:00Z");
  if (!noon) return {};
  return core::localDate(*noon - 24LL * 3600 * 1000, std::string_view("UTC"));
}

Element answerButton(ButtonKind kind, std::string text, std::string handler,
                     const std::string& id) {
  return actionButton(
             {.kind = kind, .text = std::move(text), .handler = std::move(handler), .block = true})
      .attr("value", id);
}

constexpr const char* recordBreakLabel = "Record as a break";
constexpr const char* keepWorkLabel = "Keep as work";
constexpr const char* endThenLabel = "End it then";
constexpr const char* stillRunningLabel = "It is still running";

std::string endWorkLabel(const core::AwayQuestion& away, Zone tz) {
  return "End work at " + core::formatClockTime(away.fromMs, zoneName(tz));
}

}  // namespace

std::vector<NoticeAction> awayNoticeActions(const AwayPrompt& prompt, Zone tz) {
  auto answer = [&prompt](const char* handler, std::string label) {
    return NoticeAction{std::string(handler) + ":" + prompt.id, std::move(label)};
  };
  std::vector<NoticeAction> actions{openNoticeAction()};
  if (prompt.forgotten) {
    actions.push_back(answer("onForgottenEnd", endThenLabel));
    actions.push_back(answer("onForgottenKeep", stillRunningLabel));
  } else if (prompt.away) {
    actions.push_back(answer("onAwayBreak", recordBreakLabel));
    actions.push_back(answer("onAwayKeep", keepWorkLabel));
    if (prompt.away->offerEnd)
      actions.push_back(answer("onAwayEnd", endWorkLabel(*prompt.away, tz)));
  }
  return actions;
}

std::string awayTitle(const core::AwayQuestion& question, Zone tz) {
  return "You were away " + core::formatClockTime(question.fromMs, zoneName(tz)) + " \u2013 " +
         core::formatClockTime(question.toMs, zoneName(tz));
}

std::string lastHereLine(const core::ForgottenEnd& end, core::EpochMs nowMs, Zone tz) {
  const core::ZoneName zone = zoneName(tz);
  const std::string then = core::localDate(end.lastSeenMs, zone);
  const std::string today = core::localDate(nowMs, zone);
  std::string day;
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
                             .add(answerButton(ButtonKind::Primary, endThenLabel, "onForgottenEnd",
                                               prompt.id),
                                  answerButton(ButtonKind::Outline, stillRunningLabel,
                                               "onForgottenKeep", prompt.id))));
  }
  const core::AwayQuestion& away = *prompt.away;
  Element answers =
      div("away-answers")
          .add(answerButton(ButtonKind::Primary, recordBreakLabel, "onAwayBreak", prompt.id),
               answerButton(ButtonKind::Outline, keepWorkLabel, "onAwayKeep", prompt.id));
  if (away.offerEnd)
    answers.add(linkButton(endWorkLabel(away, input.tz), "onAwayEnd").attr("value", prompt.id));
  return scene(Theme::Yellow, compact, "away")
      .add(topBar({}), title(awayTitle(away, input.tz)), hero(illustration("coffee", 76)),
           sheet().add(sheetHeading("How should this time count?"), std::move(answers)));
}

}  // namespace zelk::ui
