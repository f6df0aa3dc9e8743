#pragma once
// The user's working-time settings as the rules read them (the profile fills them in).

#include <string>
#include <vector>

namespace zelk::core {

// The targets measured against where no profile gives them.
inline constexpr int defaultDailyTargetMin = 480;
inline constexpr int defaultWeeklyTargetMin = 2400;

// Default-made, these are the settings assumed until a profile has been loaded: work hours
// 06:00 to 14:00, Monday to Friday (the launch decision's window), and the default targets.
struct WorkSettings {
  std::string workdayStart = "06:00";        // HH:MM, wall clock of the user's zone
  std::string workdayEnd = "14:00";          // HH:MM; the end minute itself is outside
  std::vector<int> workDays{1, 2, 3, 4, 5};  // ISO weekdays, 1 = Monday ... 7 = Sunday
  int dailyTargetMin = defaultDailyTargetMin;
  int weeklyTargetMin = defaultWeeklyTargetMin;
};

}  // namespace zelk::core
