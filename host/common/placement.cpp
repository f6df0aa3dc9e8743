#include "host/common/placement.h"

#include <cmath>
#include <limits>

namespace zelk::host {
namespace {

using Limits = std::numeric_limits<std::int32_t>;

std::int32_t clamped(std::int64_t value) {
  if (value > Limits::max()) return Limits::max();
  if (value < Limits::min()) return Limits::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t scaledInset(int constant, double scale) {
  const double product = constant * scale;
  // NaN would pass both comparisons below unnoticed, and converting it to an integer is undefined.
  if (std::isnan(product)) return 0;
  if (product >= static_cast<double>(Limits::max())) return Limits::max();
  if (product <= static_cast<double>(Limits::min())) return Limits::min();
  return static_cast<std::int32_t>(product);  // truncates toward zero
}

WindowPosition placeNearTray(MonitorBounds monitor, double scale, std::int32_t windowWidth,
                             std::int32_t windowHeight) {
  // Widened so that no sum can overflow; every term fits 32 bits, the result is held to them.
  const std::int64_t e = scaledInset(placementEdgeInset, scale);
  const std::int64_t b = scaledInset(placementBottomAllowance, scale);
  // A 340x430 window on a 1920x1080 monitor at 0,0 and scale 1.0 gets x = 1920 - 340 - 12 = 1568
  // and y = 1080 - 430 - 12 - 56 = 582.
  return {
      clamped(std::int64_t{monitor.left} + monitor.width - windowWidth - e),
      clamped(std::int64_t{monitor.top} + monitor.height - windowHeight - e - b),
  };
}

Corner trayCorner(MonitorBounds monitor, MonitorBounds workArea, std::optional<ScreenPoint> icon) {
  if (icon) {
    // Doubled, so that the comparison with the centre needs no division.
    const std::int64_t twiceX = std::int64_t{icon->x} * 2;
    const std::int64_t twiceY = std::int64_t{icon->y} * 2;
    const bool left = twiceX < std::int64_t{monitor.left} * 2 + monitor.width;
    const bool top = twiceY < std::int64_t{monitor.top} * 2 + monitor.height;
    if (top) return left ? Corner::topLeft : Corner::topRight;
    return left ? Corner::bottomLeft : Corner::bottomRight;
  }
  const std::int64_t topPanel = std::int64_t{workArea.top} - monitor.top;
  const std::int64_t bottomPanel =
      (std::int64_t{monitor.top} + monitor.height) - (std::int64_t{workArea.top} + workArea.height);
  const std::int64_t leftPanel = std::int64_t{workArea.left} - monitor.left;
  const std::int64_t rightPanel =
      (std::int64_t{monitor.left} + monitor.width) - (std::int64_t{workArea.left} + workArea.width);
  if (topPanel > 0 || bottomPanel > 0)
    return topPanel > bottomPanel ? Corner::topRight : Corner::bottomRight;
  if (leftPanel > 0 && leftPanel > rightPanel) return Corner::bottomLeft;
  return Corner::bottomRight;
}

WindowPosition placeInWorkArea(MonitorBounds workArea, Corner corner, double scale,
                               std::int32_t windowWidth, std::int32_t windowHeight) {
  const std::int64_t e = scaledInset(placementEdgeInset, scale);
  const bool left = corner == Corner::topLeft || corner == Corner::bottomLeft;
  const bool top = corner == Corner::topLeft || corner == Corner::topRight;
  const std::int64_t minX = workArea.left;
  const std::int64_t minY = workArea.top;
  std::int64_t x = left ? minX + e : minX + workArea.width - windowWidth - e;
  std::int64_t y = top ? minY + e : minY + workArea.height - windowHeight - e;
  // Too large for the area: the far edges give way, never the top or the left one.
  if (x < minX) x = minX;
  if (y < minY) y = minY;
  return {clamped(x), clamped(y)};
}

}  // namespace zelk::host
