#pragma once

// Where the window goes each time it is shown: the bottom-right corner of its monitor,
// where the notification area normally sits, at fixed insets scaled by the monitor's scale
// factor. The monitor's full bounds count (taskbar included); nothing clamps the result into
// the monitor or its work area. All values are physical pixels.

#include <cstdint>

namespace zelk::host {

// Device-independent insets.
inline constexpr int placementEdgeInset = 12;        // right gap; also part of the bottom gap
inline constexpr int placementBottomAllowance = 56;  // added to the edge inset at the bottom

struct MonitorBounds {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct WindowPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const WindowPosition&) const = default;
};

// constant × scale truncated toward zero; beyond the 32-bit range the nearest 32-bit value,
// and 0 when the product is not a number.
std::int32_t scaledInset(int constant, double scale);

// The window's outer top-left corner for an outer size of windowWidth × windowHeight on
// `monitor` at `scale` (effective DPI / 96; pass 1.0 when it cannot be read). The bottom gap
// is the sum of two separately truncated insets (at 1.75: 21 + 98 = 119). A sum beyond the
// 32-bit range is held at its nearest 32-bit value.
WindowPosition placeNearTray(MonitorBounds monitor, double scale, std::int32_t windowWidth,
                             std::int32_t windowHeight);

}  // namespace zelk::host
