#include "tracker/device_zone.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/zone.h"
#include "core/zone_source.h"

namespace zelk::tracker {
namespace {

// "Europe/Berlin" out of "/usr/share/zoneinfo/Europe/Berlin" or ":Europe/Berlin".
std::string zoneNameOf(std::string_view text) {
  if (text.starts_with(':')) text.remove_prefix(1);
  constexpr std::string_view folder = "zoneinfo/";
  if (auto at = text.rfind(folder); at != std::string_view::npos)
    text.remove_prefix(at + folder.size());
  // "posix/Europe/Berlin" and "right/..." are the same zones in the variant folders.
  for (std::string_view variant : {"posix/", "right/"})
    if (text.starts_with(variant)) text.remove_prefix(variant.size());
  // Debian and others link /etc/localtime to "Etc/UTC": that is the zone "UTC", and an
  // account on "UTC" must not be moved to a mere alias of it.
  for (std::string_view alias :
       {"Etc/UTC", "Etc/UCT", "Etc/Universal", "Etc/Zulu", "UCT", "Universal", "Zulu"})
    if (text == alias) return "UTC";
  std::string name(text);
  return !name.empty() && core::isKnownZone(name) ? name : std::string();
}

}  // namespace

std::string systemTimezone() {
  if (const char* tz = std::getenv("TZ")) {
    // Set but empty means UTC to the C library; otherwise it decides alone.
    if (*tz == '\0') return "UTC";
    return zoneNameOf(tz);
  }
#ifdef _WIN32
  // Windows names its zone by registry key; CLDR's table gives the IANA name.
  return core::zone_source::systemZoneName();
#else
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", error);
  if (error) return {};
  return zoneNameOf(target.string());
#endif
}

}  // namespace zelk::tracker
