/*
 * Decides which punch is allowed in which status, and turns statuses and actions into their text
 * names and back. applyPunch keeps no state: it answers with an outcome whose status the caller
 * passes in as the current one at the next punch. Each pair of conversions searches one shared
 * table, so a name that toString takes from a row parses back to the same value.
 */
#include "core/work_status.h"

#include <array>
#include <utility>

namespace zelk::core {
namespace {

// A new status needs a row here and a larger array size; without the row toString would call it
// "not_started" and parsing would not find it.
constexpr std::array<std::pair<WorkStatus, std::string_view>, 4> statusNames{{
    {WorkStatus::NotStarted, "not_started"},
    {WorkStatus::Working, "working"},
    {WorkStatus::OnBreak, "on_break"},
    {WorkStatus::Finished, "finished"},
}};

constexpr std::array<std::pair<PunchAction, std::string_view>, 4> actionNames{{
    {PunchAction::Start, "start"},
    {PunchAction::Break, "break"},
    {PunchAction::Resume, "resume"},
    {PunchAction::End, "end"},
}};

PunchOutcome accept(WorkStatus next) {
  return {true, next, {}};
}
PunchOutcome refuse(WorkStatus current, std::string_view code) {
  return {false, current, std::string(code)};
}

}  // namespace

std::string_view toString(WorkStatus status) {
  for (const auto& [value, name] : statusNames)
    if (value == status) return name;
  return "not_started";
}

std::optional<WorkStatus> parseWorkStatus(std::string_view text) {
  // The match is exact, case included: "Working" gives no value.
  for (const auto& [value, name] : statusNames)
    if (name == text) return value;
  return std::nullopt;
}

std::string_view toString(PunchAction action) {
  for (const auto& [value, name] : actionNames)
    if (value == action) return name;
  return "start";
}

std::optional<PunchAction> parsePunchAction(std::string_view text) {
  for (const auto& [value, name] : actionNames)
    if (name == text) return value;
  return std::nullopt;
}

PunchOutcome applyPunch(WorkStatus current, PunchAction action, PunchOptions options) {
  const bool sessionOpen = current == WorkStatus::Working || current == WorkStatus::OnBreak;
  switch (action) {
    case PunchAction::Start:
      if (sessionOpen) return refuse(current, alreadyStarted);
      // From Finished, Start without the confirmation leaves the status at Finished; the same
      // punch with confirmNewSession set moves to Working. NotStarted needs no confirmation.
      if (current == WorkStatus::Finished && !options.confirmNewSession)
        return refuse(current, confirmRequired);
      return accept(WorkStatus::Working);
    case PunchAction::Break:
      if (current != WorkStatus::Working) return refuse(current, notWorking);
      return accept(WorkStatus::OnBreak);
    case PunchAction::Resume:
      if (current != WorkStatus::OnBreak) return refuse(current, notOnBreak);
      return accept(WorkStatus::Working);
    case PunchAction::End:
      // A break need not be resumed first: End leads from OnBreak straight to Finished.
      if (!sessionOpen) return refuse(current, notWorking);
      return accept(WorkStatus::Finished);
  }
  return refuse(current, notWorking);  // an action outside the four changes nothing
}

}  // namespace zelk::core
