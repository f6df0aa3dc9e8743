#pragma once
// The user's working-time settings as the rules read them (the profile fills them in).

#include <string>
#include <vector>

namespace zelk::core {

struct WorkSettings {
  std::string workdayStart = "06:00";        // HH:MM, wall clock of the user's zone
  std::string workdayEnd = "14:00";          // HH:MM; the end minute itself is outside
  std::vector<int> workDays{1, 2, 3, 4, 5};  // ISO weekdays, 1 = Monday ... 7 = Sunday
  int dailyTargetMin = 480;
  int weeklyTargetMin = 2400;
};

}  // namespace zelk::core
