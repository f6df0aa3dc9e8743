#pragma once

// The question on return to the PC: how to count a stretch away while working, or whether to
// end a session left running since the user was last seen.

#include <string>
#include <string_view>

#include "core/instant.h"
#include "ui/away_questions.h"
#include "ui/element.h"
#include "ui/view_support.h"

namespace zelk::ui {

// Handlers, each valued with the prompt's id: "onAwayBreak" ("Record as a break"),
// "onAwayKeep" ("Keep as work"), "onAwayEnd" ("End work at ..."), "onForgottenEnd" ("End it
// then"), "onForgottenKeep" ("It is still running").
struct AwayView {
  Zone tz{};
  core::EpochMs nowMs = 0;
  AwayPrompt prompt{};
};

Element render(const AwayView& view);

// The notification that tells of a question while the window is hidden: the away question's
// title is its own ("You were away ..."); the forgotten end's body starts with its last-here
// line.
inline constexpr std::string_view awayNoticeBody =
    "Click the Zelk icon in the tray to record it as a break or keep it as work.";
inline constexpr std::string_view forgottenNoticeTitle = "Is your session still running?";
inline constexpr std::string_view forgottenNoticeBody =
    "Click the Zelk icon in the tray to end it then or keep it running.";

// "You were away 12:05 PM – 12:40 PM".
std::string awayTitle(const core::AwayQuestion& question, Zone tz);
// "You were last here at 5:45 PM yesterday." (today, yesterday, or on Friday, 1 March).
std::string lastHereLine(const core::ForgottenEnd& end, core::EpochMs nowMs, Zone tz);
// "End that session at 5:45 PM?"
std::string endThenQuestion(const core::ForgottenEnd& end, Zone tz);

}  // namespace zelk::ui
