/*
 * Decides whether the window opens at launch and at which size, filling in UTC and the default
 * work settings for whatever the profile lacks before core judges the work time.
 */
#include "ui/launch.h"

#include "core/work_hours.h"

namespace zelk::ui {

core::WorkSettings defaultWorkSettings() {
  return core::WorkSettings{};
}

bool shouldShowAtLaunch(const LaunchFacts& facts) {
  if (!facts.autostarted || facts.signedOut) return true;
  const std::string zone = facts.zone.value_or("UTC");
  return core::shouldShowOnLaunch(facts.status, core::Instant(facts.deviceNowMs), zone,
                                  facts.settings.value_or(defaultWorkSettings()));
}

WindowSize launchSize(core::WorkStatus status) {
  return status == core::WorkStatus::NotStarted ? sizeNotStarted : sizeFull;
}

}  // namespace zelk::ui
