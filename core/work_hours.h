#pragma once
// Whether an instant lies inside the user's work hours, and what follows from it at a
// launch at login.

#include <optional>
#include <string_view>

#include "core/instant.h"
#include "core/work_settings.h"
#include "core/work_status.h"
#include "core/zone.h"

namespace zelk::core {

// "HH:MM" as minutes after midnight; a missing piece counts as 0 ("9" is 540, "" is 0).
// No value when a piece is not a decimal number.
std::optional<int> parseClockMinutes(std::string_view text);

// On one of the work days, from workdayStart (inside) to workdayEnd (outside). A window
// whose end is not after its start, or whose bounds do not read, holds no minute: work
// hours never span midnight. An unreadable instant is outside.
bool isWithinWorkHours(const Instant& instant, ZoneName zone, const WorkSettings& settings);

// At a launch at login the window shows only when the day is not started and it is work time.
bool shouldShowOnLaunch(WorkStatus status, const Instant& instant, ZoneName zone,
                        const WorkSettings& settings);

}  // namespace zelk::core
