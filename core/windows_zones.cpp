#include "core/windows_zones.h"

namespace zelk::core {
namespace windows_zones {
struct Row {
  std::string_view key, zone;
};
extern const Row rows[];
extern const int rowCount;
}  // namespace windows_zones

std::string_view ianaZoneForWindowsKey(std::string_view key) {
  // A hundred and some rows, asked once a run: no order to keep.
  for (int i = 0; i < windows_zones::rowCount; ++i)
    if (windows_zones::rows[i].key == key) return windows_zones::rows[i].zone;
  return {};
}

}  // namespace zelk::core
