// Zone rules from the zone files built into the program, and the device's zone from the
// Windows time-zone key (Wine has no icu.dll, Windows before 10 1903 neither).
#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "core/carried_zones.h"
#include "core/tzif.h"
#include "core/windows_zones.h"
#include "core/zone_source.h"

namespace zelk::core::zone_source {
namespace {

// Each zone is parsed on first use and kept for the rest of the run.
const TzifZone* findZone(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, std::optional<TzifZone>, std::less<>> parsed;
  std::lock_guard lock(mutex);
  if (auto known = parsed.find(name); known != parsed.end())
    return known->second ? &*known->second : nullptr;
  auto zones = carriedZones();
  auto file = std::lower_bound(zones.begin(), zones.end(), name,
                               [](const CarriedZone& z, std::string_view n) { return z.name < n; });
  std::optional<TzifZone> zone;
  if (file != zones.end() && file->name == name)
    zone = TzifZone::parse({file->begin, static_cast<std::size_t>(file->end - file->begin)});
  auto& kept = parsed.emplace(std::string(name), std::move(zone)).first->second;
  return kept ? &*kept : nullptr;
}

std::string narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) {
    if (*text > 0x7f) return {};  // key names are ASCII
    out.push_back(static_cast<char>(*text));
  }
  return out;
}

}  // namespace

std::optional<int> offsetSeconds(std::string_view name, EpochMs ms) {
  const TzifZone* zone = findZone(name);
  if (!zone) return std::nullopt;
  return zone->offsetAt(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
}

std::string systemZoneName() {
  DYNAMIC_TIME_ZONE_INFORMATION info{};
  if (GetDynamicTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID) return {};
  std::string zone(ianaZoneForWindowsKey(narrow(info.TimeZoneKeyName)));
  // CLDR names UTC "Etc/UTC"; to the rest of the program that is the zone "UTC".
  if (zone == "Etc/UTC") return "UTC";
  return findZone(zone) ? zone : std::string();
}

}  // namespace zelk::core::zone_source
