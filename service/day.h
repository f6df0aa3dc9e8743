#pragma once
// The status of a user's working day, read from the stored sessions.
#include "service/store.h"

#include <string_view>

namespace zelk::service {

enum class DayStatus { NotStarted, Working, OnBreak, Finished };

std::string_view toText(DayStatus status);  // "not_started", "working", "on_break", "finished"

struct DayState {
  DayStatus status = DayStatus::NotStarted;
  std::optional<SessionRecord> session;  // the session the status describes
};

// An open session (whatever its work date: a day worked past midnight stays open) decides
// the status; otherwise the latest session of `workDate` makes the day finished.
DayState dayState(Store& store, const std::string& userId, const std::string& workDate);

}  // namespace zelk::service
