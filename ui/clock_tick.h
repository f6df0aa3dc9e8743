#pragma once

// When the clock ticks: at the moment the figure on screen turns its next whole second, so
// that a timer started at 09:00:00.400 reads 00:00:01 at 09:00:01.400, not up to a second
// later. The running figure is the open break's own timer while on break, the working time
// while working, and the wall clock otherwise.

#include <cstdint>

#include "core/instant.h"
#include "tracker/day_view.h"

namespace zelk::ui {

// Milliseconds from nowMs to the next whole second of the running figure, 1 to 1000.
std::int64_t msToNextSecond(const tracker::DayView& view, core::EpochMs nowMs);

// Milliseconds from nowMs to the next whole minute of the running figure, 1 to 60 000: when
// the tray and the title, which show minutes, turn.
std::int64_t msToNextMinute(const tracker::DayView& view, core::EpochMs nowMs);

}  // namespace zelk::ui
