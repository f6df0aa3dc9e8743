/*
 * Gives the wall clock of an instant by asking zone_source for the zone's UTC offset, shifting the
 * instant by it and splitting the result into calendar fields. The device's zone is one value for
 * the whole process, guarded by a mutex, worked out at the first request and then kept until it is
 * set anew.
 */
#include "core/zone.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include <date/date.h>

#include "core/zone_source.h"

namespace zelk::core {
namespace {

// TZ may carry a leading ':' or a path into the zoneinfo folder; other POSIX rule strings
// ("CET-1CEST") are left to the system default.
std::string zoneFromTzVariable() {
  const char* tz = std::getenv("TZ");
  if (!tz) return {};
  std::string_view name = tz;
  if (name.starts_with(':')) name.remove_prefix(1);
  // Skips past the 9 characters of "zoneinfo/", so "/usr/share/zoneinfo/Europe/Berlin" leaves
  // "Europe/Berlin".
  if (auto pos = name.find("zoneinfo/"); pos != std::string_view::npos) name.remove_prefix(pos + 9);
  return isKnownZone(name) ? std::string(name) : std::string();
}

std::string systemZone() {
  if (std::string fromTz = zoneFromTzVariable(); !fromTz.empty()) return fromTz;
  if (std::string system = zone_source::systemZoneName(); !system.empty()) return system;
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

std::optional<int> offsetIn(std::string_view name, EpochMs ms) {
  if (name.empty()) return std::nullopt;
  return zone_source::offsetSeconds(name, ms);
}

}  // namespace

bool isKnownZone(std::string_view name) {
  return offsetIn(name, 0).has_value();
}

std::string deviceZone() {
  DeviceZone& d = device();
  std::lock_guard lock(d.mutex);
  // systemZone never returns an empty string, so empty can stand for "not looked up yet". The
  // caller gets a copy, since another thread may replace the name once the lock is released.
  if (d.name.empty()) d.name = systemZone();
  return d.name;
}

void setDeviceZone(std::string name) {
  DeviceZone& d = device();
  std::lock_guard lock(d.mutex);
  // The name is not checked here; wallClock falls back to offset 0 if it proves unknown.
  d.name = std::move(name);
}

WallClock wallClock(EpochMs ms, ZoneName zone) {
  using namespace std::chrono;
  std::optional<int> offsetSeconds = zone ? offsetIn(*zone, ms) : std::nullopt;
  if (!offsetSeconds) offsetSeconds = offsetIn(deviceZone(), ms);
  const seconds offset{offsetSeconds.value_or(0)};

  date::sys_time<milliseconds> utc{milliseconds{ms}};
  auto local = utc + offset;
  // floor rounds down before 1970 too: at offset 0, -1 ms falls on 31 December 1969 with
  // 23:59:59.999 as time of day, not a negative one.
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
  // Whole minutes only: an offset of 3208 seconds is reported as 53, while the fields above use
  // all of its seconds.
  out.offsetMinutes = static_cast<int>(offset.count() / 60);
  return out;
}

}  // namespace zelk::core
