/*
 * Joins the three values into one string that can be compared for equality.
 */
#include "ui/tray_key.h"

namespace zelk::ui {

std::string trayKey(core::WorkStatus status, std::int64_t pendingCount,
                    std::optional<std::int64_t> workingSeconds) {
  // Absent, zero and negative seconds all give 0; 7620 to 7679 seconds all give 127.
  const std::int64_t minutes = workingSeconds && *workingSeconds > 0 ? *workingSeconds / 60 : 0;
  return std::string(core::toString(status)) + "|" + std::to_string(pendingCount) + "|" +
         std::to_string(minutes);
}

}  // namespace zelk::ui
