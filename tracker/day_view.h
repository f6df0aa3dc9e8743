#pragma once
// The day as the user will see it once the outbox has been delivered: the service's last
// snapshot with the pending punches replayed over it.

#include <optional>
#include <vector>

#include "core/instant.h"
#include "core/session.h"
#include "core/work_status.h"
#include "tracker/outbox.h"

namespace zelk::client {
class DaySnapshot;
}

namespace zelk::tracker {

struct DayView {
  core::WorkStatus status = core::WorkStatus::NotStarted;
  // The current session with id, startedAt, endedAt and breaks only (never a workDate).
  std::optional<core::Session> session;
  std::optional<core::SessionTotals> totals;  // as of the projection instant; with a session
  int pendingCount = 0;                       // conflict entries are not counted
};

// Replays the pending entries, in outbox order, over `snapshot` (null when none has been
// received) through the status machine. A punch the machine refuses is skipped, so a punch
// the service already applied (its answer lost on the way) does not apply twice; conflict
// entries are ignored. Pure, and linear in the outbox and the session's breaks.
DayView projectDayView(const client::DaySnapshot* snapshot, const std::vector<OutboxEntry>& outbox,
                       core::EpochMs nowMs);

}  // namespace zelk::tracker
