// Zone rules from the system tz database, through date/tz.
#include <date/tz.h>

#include <chrono>

#include "core/zone_source.h"

namespace zelk::core::zone_source {

std::optional<int> offsetSeconds(std::string_view name, EpochMs ms) {
  const date::time_zone* zone = nullptr;
  try {
    zone = date::locate_zone(name);
  } catch (const std::exception&) {
    return std::nullopt;  // unknown name, or no readable tz database
  }
  date::sys_seconds at{std::chrono::floor<std::chrono::seconds>(std::chrono::milliseconds{ms})};
  return static_cast<int>(zone->get_info(at).offset.count());
}

std::string systemZoneName() {
  try {
    if (const date::time_zone* zone = date::current_zone()) return zone->name();
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace zelk::core::zone_source
