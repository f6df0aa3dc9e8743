/*
 * Condenses what the tray depends on into a text that stays equal while status, pending count and
 * whole minutes stay the same, so seconds passing within a minute do not change it.
 */
#include "ui/tray_key.h"

namespace zelk::ui {
namespace {

// Absent, zero and negative all give 0; 59 gives 0 and 3725 gives 62.
std::int64_t wholeMinutes(std::optional<std::int64_t> seconds) {
  return seconds && *seconds > 0 ? *seconds / 60 : 0;
}

}  // namespace

std::string trayKey(core::WorkStatus status, std::int64_t pendingCount,
                    std::optional<std::int64_t> workingSeconds) {
  return std::string(core::toString(status)) + "|" + std::to_string(pendingCount) + "|" +
         std::to_string(wholeMinutes(workingSeconds));
}

std::string trayKey(const tracker::DayView& view, const TrayContext& context) {
  if (!context.signedIn) return "signed_out";
  std::string key =
      trayKey(view.status, view.pendingCount,
              view.totals ? std::optional(view.totals->workingSeconds) : std::nullopt);
  // Added only when present: 2 sessions and 28805 seconds append "|2|480".
  if (context.today)
    key += "|" + std::to_string(context.today->sessions) + "|" +
           std::to_string(wholeMinutes(context.today->workingSeconds));
  return key;
}

}  // namespace zelk::ui
