#pragma once

// The day before its first punch: a greeting and the Start Work button.

#include "core/instant.h"
#include "ui/element.h"
#include "ui/refused_notice.h"
#include "ui/view_support.h"

namespace zelk::ui {

// Handlers: "onStart", "onNotNow" (also the close button), "onHours".
struct NotStartedView {
  Zone tz{};
  core::EpochMs nowMs = 0;
  bool busy = false;  // a start begun from the window is in flight
  // What the service refused of this PC's punches, until the user has seen it.
  std::optional<RefusedNotice> notice{};
  // Why the last punch could not be saved on this PC, until a punch is saved.
  std::optional<std::string> saveError{};
};

Element render(const NotStartedView& view);

}  // namespace zelk::ui
