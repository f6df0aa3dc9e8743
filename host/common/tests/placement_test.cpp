#include "host/common/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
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

// Linux: the corner of the work area nearest the tray icon. A 1920 × 1080 monitor at (0, 0)
// unless a case says otherwise; panels are 32 px (the work area is the monitor less them).
TEST(Placement, FindsTheCornerNearestTheTrayIcon) {
  struct Case {
    const char* what;
    MonitorBounds monitor;
    MonitorBounds workArea;
    std::optional<ScreenPoint> icon;
    Corner expected;
  };
  const MonitorBounds screen{0, 0, 1920, 1080};
  const MonitorBounds topPanel{0, 32, 1920, 1048};
  const MonitorBounds bottomPanel{0, 0, 1920, 1048};
  const std::vector<Case> cases{
      // The icon's place wins over every panel.
      {"icon top right", screen, topPanel, ScreenPoint{1900, 16}, Corner::topRight},
      {"icon top left", screen, topPanel, ScreenPoint{16, 16}, Corner::topLeft},
      {"icon bottom left", screen, bottomPanel, ScreenPoint{16, 1064}, Corner::bottomLeft},
      {"icon bottom right", screen, bottomPanel, ScreenPoint{1900, 1064}, Corner::bottomRight},
      {"icon on a top panel, no work area known", screen, screen, ScreenPoint{1800, 10},
       Corner::topRight},
      // The centre itself counts as the far half.
      {"icon at the centre", screen, screen, ScreenPoint{960, 540}, Corner::bottomRight},
      // A monitor left of and above the primary one: halves of its own.
      {"icon on a monitor with a negative origin",
       {-1920, -1080, 1920, 1080},
       {-1920, -1048, 1920, 1048},
       ScreenPoint{-20, -1070},
       Corner::topRight},
      // No icon place: the panels' edges decide.
      {"panel at the top", screen, topPanel, std::nullopt, Corner::topRight},
      {"panel at the bottom", screen, bottomPanel, std::nullopt, Corner::bottomRight},
      {"a top bar and a thicker bottom dock",
       screen,
       {0, 28, 1920, 1004},
       std::nullopt,
       Corner::bottomRight},
      {"a thick top panel and a thin bottom one",
       screen,
       {0, 48, 1920, 1012},
       std::nullopt,
       Corner::topRight},
      {"a top bar and a dock on the left",
       screen,
       {64, 28, 1856, 1052},
       std::nullopt,
       Corner::topRight},
      {"only a panel on the left", screen, {48, 0, 1872, 1080}, std::nullopt, Corner::bottomLeft},
      {"only a panel on the right", screen, {0, 0, 1872, 1080}, std::nullopt, Corner::bottomRight},
      {"no panel at all", screen, screen, std::nullopt, Corner::bottomRight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(trayCorner(c.monitor, c.workArea, c.icon), c.expected);
  }
}

TEST(Placement, PutsTheWindowInTheWorkAreasCornerAtTheEdgeInset) {
  struct Case {
    const char* what;
    MonitorBounds workArea;
    Corner corner;
    double scale;
    std::int32_t width, height;
    WindowPosition expected;
  };
  const MonitorBounds belowTopPanel{0, 32, 1920, 1048};
  const std::vector<Case> cases{
      {"top right, under the panel", belowTopPanel, Corner::topRight, 1.0, 380, 680, {1528, 44}},
      {"top left", belowTopPanel, Corner::topLeft, 1.0, 380, 680, {12, 44}},
      {"bottom right, above a bottom panel",
       {0, 0, 1920, 1048},
       Corner::bottomRight,
       1.0,
       380,
       680,
       {1528, 356}},
      {"bottom left", {0, 0, 1920, 1048}, Corner::bottomLeft, 1.0, 380, 680, {12, 356}},
      // Scaled and truncated as on Windows: 12 × 1.75 = 21.
      {"at 175%", {0, 56, 3840, 2104}, Corner::topRight, 1.75, 665, 1190, {3154, 77}},
      {"at 200%", {0, 64, 3840, 2096}, Corner::bottomRight, 2.0, 760, 1360, {3056, 776}},
      {"negative origin",
       {-1920, -1048, 1920, 1048},
       Corner::topRight,
       1.0,
       380,
       680,
       {-392, -1036}},
      // Taller or wider than the area: its top and left edges stay inside it.
      {"taller than the area", {0, 32, 1366, 736}, Corner::bottomRight, 1.0, 380, 900, {974, 32}},
      {"wider than the area", {100, 0, 300, 1080}, Corner::topRight, 1.0, 380, 680, {100, 12}},
      {"nan scale", belowTopPanel, Corner::topRight, std::nan(""), 380, 680, {1540, 32}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(placeInWorkArea(c.workArea, c.corner, c.scale, c.width, c.height), c.expected);
  }
}

}  // namespace
}  // namespace zelk::host
