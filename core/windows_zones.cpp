#include "core/windows_zones.h"

#include <algorithm>

namespace zelk::core {
namespace windows_zones {
struct Row {
  std::string_view key, zone;
};
extern const Row rows[];
extern const int rowCount;
}  // namespace windows_zones

std::string_view ianaZoneForWindowsKey(std::string_view key) {
  const auto* begin = windows_zones::rows;
  const auto* end = begin + windows_zones::rowCount;
  const auto* row = std::lower_bound(begin, end, key,
                                     [](const auto& r, std::string_view k) { return r.key < k; });
  return row != end && row->key == key ? row->zone : std::string_view{};
}

}  // namespace zelk::core
