#pragma once

// Where the window goes each time it is shown. Two rules, all values in physical pixels:
//
// - Windows (placeNearTray): the bottom-right corner of its monitor, where the notification
//   area normally sits, at fixed insets scaled by the monitor's scale factor. The monitor's
//   full bounds count (taskbar included); nothing clamps the result into the monitor or its
//   work area.
// - Linux (placeInWorkArea): the corner of the work area (the monitor less its panels)
//   nearest the tray icon. Panels sit at any edge there, and the tray with them; the icon's
//   place is known from a click on it or its own geometry, and otherwise the panels' edges
//   tell where it most likely is.

#include <cstdint>
#include <optional>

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

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

// The corner of `monitor` nearest the tray icon at `icon`: the quadrant the icon is in. Without
// the icon's place, the panels' edges decide: a panel along the top or the bottom holds the
// tray at its right end (the thicker of the two, when there are both); with only a panel down
// the left or the right side, the tray is at its bottom end; with no panel at all, the
// bottom-right corner.
Corner trayCorner(MonitorBounds monitor, MonitorBounds workArea, std::optional<ScreenPoint> icon);

// The window's outer top-left corner in `corner` of `workArea`, the edge inset (scaled as
// above) from both of its edges. A window larger than the work area keeps its top and left
// edges inside it, so its title and first controls stay reachable.
WindowPosition placeInWorkArea(MonitorBounds workArea, Corner corner, double scale,
                               std::int32_t windowWidth, std::int32_t windowHeight);

}  // namespace zelk::host
