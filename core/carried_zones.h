#pragma once
// The zone files the Windows program carries: every compiled zone of the build machine's tz
// database, built into the executable (a link shares its target's bytes), sorted by name.

#include <cstddef>
#include <span>
#include <string_view>

namespace zelk::core {

struct CarriedZone {
  std::string_view name;  // "Europe/Berlin"
  const char* begin;
  const char* end;
};

std::span<const CarriedZone> carriedZones();

}  // namespace zelk::core
