#include "host/common/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zelk::host {
namespace {

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

TEST(Placement, PutsTheWindowInTheMonitorsBottomRightCorner) {
  struct Case {
    const char* what;
    MonitorBounds monitor;
    double scale;
    std::int32_t width, height;
    std::int32_t e, b;
    WindowPosition expected;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases{
      // 380 × 680 device-independent, unframed, at 1.0, 1.25 and 1.5.
      {"1080p", {0, 0, 1920, 1080}, 1.0, 380, 680, 12, 56, {1528, 332}},
      {"1440p at 125%", {0, 0, 2560, 1440}, 1.25, 475, 850, 15, 70, {2070, 505}},
      {"1620p at 150%", {0, 0, 2880, 1620}, 1.5, 570, 1020, 18, 84, {2292, 498}},
      // The bottom gap is two separately truncated products: 21 + 98 = 119, not 119.0 rounded.
      {"175%", {0, 0, 3840, 2160}, 1.75, 665, 1190, 21, 98, {3840 - 665 - 21, 2160 - 1190 - 119}},
      // Truncation toward zero: 12 × 1.1 = 13.2, 56 × 1.1 = 61.6.
      {"110%", {0, 0, 1920, 1080}, 1.1, 418, 748, 13, 61, {1489, 258}},
      // A secondary monitor left of and above the primary one: its own corner.
      {"negative origin", {-1920, -1080, 1920, 1080}, 1.0, 380, 680, 12, 56, {-392, -748}},
      // Taller than its monitor: above the top edge, not clamped.
      {"taller than monitor", {0, 0, 1366, 768}, 1.0, 380, 900, 12, 56, {974, -200}},
      {"nan scale", {0, 0, 1920, 1080}, nan, 380, 680, 0, 0, {1540, 400}},
      {"zero scale", {0, 0, 1920, 1080}, 0.0, 380, 680, 0, 0, {1540, 400}},
      {"negative scale", {0, 0, 1920, 1080}, -1.0, 380, 680, -12, -56, {1552, 468}},
      // Products beyond 32 bits are held at the limit, and so is the sum they feed.
      {"huge scale",
       {0, 0, 1920, 1080},
       1e12,
       380,
       680,
       int32Max,
       int32Max,
       {1540 - int32Max, int32Min}},
      {"infinite scale",
       {0, 0, 1920, 1080},
       -INFINITY,
       380,
       680,
       int32Min,
       int32Min,
       {int32Max, int32Max}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(scaledInset(placementEdgeInset, c.scale), c.e);
    EXPECT_EQ(scaledInset(placementBottomAllowance, c.scale), c.b);
    EXPECT_EQ(placeNearTray(c.monitor, c.scale, c.width, c.height), c.expected);
  }
}

}  // namespace
}  // namespace zelk::host
