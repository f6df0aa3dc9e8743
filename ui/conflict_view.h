#pragma once

// Two starts for one day: this PC's start, refused by the service because another device's
// session already began, and the user's choice of how to settle it.

#include <optional>
#include <string>

#include "ui/element.h"
#include "ui/view_support.h"

namespace zelk::ui {

enum class ConflictChoice { Keep, Review };

// Handlers: "onChooseKeep", "onChooseReview" (the two choice cards), "onResolve". Choice,
// resolving and error come from ConflictFlow (ui/conflict_flow.h), which keeps them while
// the view is on screen.
struct ConflictView {
  std::string localStartedAt{};                  // occurredAt of the refused start punch
  std::optional<std::string> serverStartedAt{};  // start of the service's session, if known
  Zone tz{};
  ConflictChoice choice = ConflictChoice::Keep;
  bool resolving = false;
  std::optional<std::string> error{};
};

inline constexpr const char* resolveFailedText = "Could not do that. Try again.";

Element render(const ConflictView& view);

}  // namespace zelk::ui
