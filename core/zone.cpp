#include "core/zone.h"

#include <date/tz.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace zelk::core {
namespace {

const date::time_zone* findZone(std::string_view name) {
  if (name.empty()) return nullptr;
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;  // unknown name, or no readable tz database
  }
}

// TZ may carry a leading ':' or a path into the zoneinfo folder; other POSIX rule strings
// ("CET-1CEST") are left to the system default.
std::string zoneFromTzVariable() {
  const char* tz = std::getenv("TZ");
  if (!tz) return {};
  std::string_view name = tz;
  if (name.starts_with(':')) name.remove_prefix(1);
  if (auto pos = name.find("zoneinfo/"); pos != std::string_view::npos) name.remove_prefix(pos + 9);
  return findZone(name) ? std::string(name) : std::string();
}

std::string systemZone() {
  if (std::string fromTz = zoneFromTzVariable(); !fromTz.empty()) return fromTz;
  try {
    if (const date::time_zone* zone = date::current_zone()) return zone->name();
  } catch (const std::exception&) {
  }
  return "UTC";
}

struct DeviceZone {
  std::mutex mutex;
  std::string name;  // empty until first asked for or set
};

DeviceZone& device() {
  static DeviceZone instance;
  return instance;
}

const date::time_zone* resolve(ZoneName zone) {
  if (zone) {
    if (const date::time_zone* named = findZone(*zone)) return named;
  }
  if (const date::time_zone* own = findZone(deviceZone())) return own;
  return findZone("UTC");
}

}  // namespace

bool isKnownZone(std::string_view name) {
  return findZone(name) != nullptr;
}

std::string deviceZone() {
  DeviceZone& d = device();
  std::lock_guard lock(d.mutex);
  if (d.name.empty()) d.name = systemZone();
  return d.name;
}

void setDeviceZone(std::string name) {
  DeviceZone& d = device();
  std::lock_guard lock(d.mutex);
  d.name = std::move(name);
}

WallClock wallClock(EpochMs ms, ZoneName zone) {
  using namespace std::chrono;
  date::sys_time<milliseconds> utc{milliseconds{ms}};
  seconds offset{0};
  if (const date::time_zone* tz = resolve(zone))
    offset = tz->get_info(date::floor<seconds>(utc)).offset;

  auto local = utc + offset;
  auto day = date::floor<date::days>(local);
  date::year_month_day ymd{day};
  date::hh_mm_ss<milliseconds> tod{local - day};

  WallClock out;
  out.year = static_cast<int>(ymd.year());
  out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  out.weekday = static_cast<int>(date::weekday{day}.iso_encoding());
  out.hour = static_cast<int>(tod.hours().count());
  out.minute = static_cast<int>(tod.minutes().count());
  out.second = static_cast<int>(tod.seconds().count());
  out.millisecond = static_cast<int>(tod.subseconds().count());
  out.offsetMinutes = static_cast<int>(offset.count() / 60);
  return out;
}

}  // namespace zelk::core
