#pragma once

// The question before ending the day, with the day's figures as they will stand.

#include "core/instant.h"
#include "core/session.h"
#include "tracker/day_view.h"
#include "ui/element.h"
#include "ui/view_support.h"

namespace zelk::ui {

// Handlers: "onBack" (back button and Cancel), "onConfirm".
struct ConfirmEndView {
  Zone tz{};
  core::EpochMs nowMs = 0;
  tracker::DayView view{};
  bool busy = false;  // the end punch is in flight
};

Element render(const ConfirmEndView& view);

// The session's totals if it ended now: the session and every open break taken as ending
// at nowMs. Zero without a session.
core::SessionTotals closingTotals(const tracker::DayView& view, core::EpochMs nowMs);

}  // namespace zelk::ui
