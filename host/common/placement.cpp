/*
 * Finds the window's corner by subtracting its outer size and the scaled insets from the monitor's
 * far edges. The insets get their own range checks while still floating point, and the finished
 * 64-bit sums are narrowed by a second check.
 */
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

}  // namespace zelk::host
