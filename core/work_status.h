#pragma once
// The status of the working day and which punch moves it where.

#include <optional>
#include <string>
#include <string_view>

namespace zelk::core {

enum class WorkStatus { NotStarted, Working, OnBreak, Finished };  // "not_started", ...
enum class PunchAction { Start, Break, Resume, End };              // "start", "break", ...

std::string_view toString(WorkStatus status);
std::optional<WorkStatus> parseWorkStatus(std::string_view text);
std::string_view toString(PunchAction action);
std::optional<PunchAction> parsePunchAction(std::string_view text);

struct PunchOptions {
  // Starting again after the day's session has ended needs the user's explicit yes.
  bool confirmNewSession = false;
};

// Refusal codes, as the views and the service name them.
inline constexpr std::string_view confirmRequired = "CONFIRM_REQUIRED";
inline constexpr std::string_view alreadyStarted = "ALREADY_STARTED";
inline constexpr std::string_view notWorking = "NOT_WORKING";
inline constexpr std::string_view notOnBreak = "NOT_ON_BREAK";

struct PunchOutcome {
  bool ok = false;
  WorkStatus status = WorkStatus::NotStarted;  // the new status; unchanged when refused
  std::string code;                            // one of the refusal codes when !ok
};

PunchOutcome applyPunch(WorkStatus current, PunchAction action, PunchOptions options = {});

}  // namespace zelk::core
