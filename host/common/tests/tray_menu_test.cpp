/*
 * Exercises TrayMenu by rebuilding it from lists of interface items, then reading back its
 * entries, revision and action lookups; dbusmenuLabel is checked on its own. Each menu test starts
 * from a fresh TrayMenu, so ids and revisions do not carry over between tests. One shared
 * eight-item list serves both the mapping test and the lookup test.
 */
#include "host/common/tray_menu.h"

#include <gtest/gtest.h>

namespace zelk::host {
namespace {

using ui::TrayItem;

// Tests address these items by position: 1 is disabled, 2 and 4 are separators, and 5 is enabled
// explicitly where the other text items leave it unset. The "x" on item 4 must not reach the menu.
const std::vector<TrayItem> notStarted = {
    {"open", "Open Zelk", std::nullopt}, {"status", "Not started", false},
    {"sep", "", std::nullopt},           {"start", "Start Work", std::nullopt},
    {"sep", "x", std::nullopt},          {"dashboard", "Open Dashboard", true},
    {"sep", "", std::nullopt},           {"quit", "Quit", std::nullopt},
};

TEST(NativeTrayMenu, HasNoMenuBeforeTheFirstUpdateAndAnEmptyOneAfterAnEmptyList) {
  TrayMenu menu;
  EXPECT_FALSE(menu.isSet());
  menu.rebuild({});
  EXPECT_TRUE(menu.isSet());
  EXPECT_TRUE(menu.entries().empty());
}

TEST(NativeTrayMenu, MapsEntriesInOrderWithSeparatorsAndTheGreyedStatusLine) {
  TrayMenu menu;
  menu.rebuild(notStarted);
  ASSERT_EQ(menu.entries().size(), 8u);
  std::string shape;
  for (const auto& entry : menu.entries()) {
    // Addition binds tighter than the outer conditional, so a separator adds a bare "|", while a
    // text entry adds its sign, its action and a space.
    shape += entry.separator ? "|" : (entry.enabled ? "+" : "-") + entry.action + " ";
  }
  EXPECT_EQ(shape, "+open -status |+start |+dashboard |+quit ");
  EXPECT_EQ(menu.entries()[4].label, "");  // a separator's label is not shown
}

TEST(NativeTrayMenu, OnlyTheExactIdSepIsASeparator) {
  TrayMenu menu;
  menu.rebuild({{"Sep", "Sep", std::nullopt}, {"sep ", "Spaced", std::nullopt}});
  for (const auto& entry : menu.entries()) EXPECT_FALSE(entry.separator) << entry.action;
}

TEST(NativeTrayMenu, ReportsOnlyEnabledTextEntriesOfTheCurrentMenu) {
  TrayMenu menu;
  menu.rebuild(notStarted);
  // A reference into the menu: after the second rebuild it shows the new entries, so the old id
  // and revision are copied out before that.
  const auto& entries = menu.entries();
  EXPECT_EQ(menu.actionFor(entries[0].id), "open");
  EXPECT_EQ(menu.actionFor(entries[5].id), "dashboard");
  EXPECT_EQ(menu.actionFor(entries[1].id), std::nullopt);  // disabled
  EXPECT_EQ(menu.actionFor(entries[2].id), std::nullopt);  // separator
  EXPECT_EQ(menu.actionFor(0), std::nullopt);              // the root
  EXPECT_EQ(menu.actionFor(9999), std::nullopt);

  // A click from a menu opened before the rebuild matches nothing, not the entry that now
  // stands in its place.
  const auto staleStart = entries[3].id;
  const auto revision = menu.revision();
  // The first rebuild gave ids 1 to 8 and this one gives 9 to 16, so Start Work moves from 4 to
  // 12.
  menu.rebuild(notStarted);
  EXPECT_GT(menu.revision(), revision);
  EXPECT_EQ(menu.actionFor(staleStart), std::nullopt);
  EXPECT_EQ(menu.actionFor(menu.entries()[3].id), "start");
}

TEST(NativeTrayMenu, RepairsLabelsThatAreNotUtf8) {
  TrayMenu menu;
  menu.rebuild({{"x", "Bad \xff byte", std::nullopt}});
  EXPECT_EQ(menu.entries()[0].label, "Bad \uFFFD byte");
}

TEST(NativeTrayMenu, DoublesUnderscoresSoDbusmenuShowsThemInsteadOfMnemonics) {
  EXPECT_EQ(dbusmenuLabel("Start Work"), "Start Work");
  EXPECT_EQ(dbusmenuLabel("a_b__c"), "a__b____c");
}

}  // namespace
}  // namespace zelk::host
