#pragma once

// What the tray shows changes only with the status, the number of punches waiting and the
// whole minutes worked; the controller pushes the tray to the host when this key (or the
// zone) changes, not on every second's redraw. "working|0|127".

#include <cstdint>
#include <optional>
#include <string>

#include "core/work_status.h"

namespace zelk::ui {

std::string trayKey(core::WorkStatus status, std::int64_t pendingCount,
                    std::optional<std::int64_t> workingSeconds);

}  // namespace zelk::ui
