#pragma once

// What the tray shows changes only with the status, the number of punches waiting and the
// whole minutes worked; the controller pushes the tray to the host when this key (or the
// zone) changes, not on every second's redraw. "working|0|127".

#include <cstdint>
#include <optional>
#include <string>

#include "core/work_status.h"
#include "tracker/day_view.h"
#include "ui/tray_items.h"

namespace zelk::ui {

std::string trayKey(core::WorkStatus status, std::int64_t pendingCount,
                    std::optional<std::int64_t> workingSeconds);
// The key of what buildTrayItems and buildTrayTooltip make of the day in its context:
// signed out, one key whatever the day; a day of several sessions adds the day's minutes.
std::string trayKey(const tracker::DayView& view, const TrayContext& context);

}  // namespace zelk::ui
