/*
 * Renders the settings view from plain values and queries the resulting element tree by role,
 * accessible name and text. Handlers are compared by name, and the value attribute holds what a
 * control asks for, so no click is simulated. The cases cover the account texts, the launch switch
 * and the rows about time away.
 */
#include "ui/settings_view.h"

#include <gtest/gtest.h>

#include "ui/tests/tree_query.h"

namespace zelk::ui {
namespace {

using testing::findByRole;
using testing::findByText;
using testing::handlerOf;
using testing::namesByRole;
using testing::textsOf;

// Throws because a gtest ASSERT cannot be used in a function that returns a value. The reference
// points into the tree, so the tree must outlive it. The name searched for is the wording of the
// default desktop.
const Element& launchSwitch(const Element& tree) {
  const Element* found = findByRole(tree, "switch", "Launch when I log in");
  if (found == nullptr) throw std::runtime_error("no launch switch");
  return *found;
}

TEST(SettingsView, ShowsTheAccountTheLaunchRowAndTheActionsInOrder) {
  Element tree =
      render(SettingsView{.name = "Ann Lee", .email = "ann@example.com", .autostart = true});
  // Compares the whole list, so an extra, missing or moved text fails. Neither "Back" nor the
  // switch's name is in it; those are found through their roles. With no away value given, no away
  // rows appear.
  EXPECT_EQ(textsOf(tree),
            (std::vector<std::string>{
                "zelk", "Settings", "Ann Lee", "ann@example.com", "Launch Zelk when I log in",
                "Opens quietly in the tray and asks if you want to start work.", "Sign out",
                "Quit Zelk"}));
  EXPECT_EQ(namesByRole(tree, "button"),
            (std::vector<std::string>{"Back", "Sign out", "Quit Zelk"}));
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Back")), "onBack");
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Sign out")), "onSignOut");
  EXPECT_EQ(handlerOf(*findByRole(tree, "button", "Quit Zelk")), "onQuit");
}

TEST(SettingsView, TheLaunchRowNamesTheLoginInTheDesktopsOwnWords) {
  struct Case {
    Desktop desktop;
    const char* row;
    const char* switchName;
  };
  // The visible row and the switch's accessible name are worded separately, so both are checked
  // for each desktop.
  for (const Case& c : {Case{Desktop::Linux, "Launch Zelk when I log in", "Launch when I log in"},
                        Case{Desktop::Windows, "Launch Zelk when I sign into Windows",
                             "Launch when I sign into Windows"}}) {
    Element tree = render(SettingsView{.autostart = false, .desktop = c.desktop});
    EXPECT_NE(findByText(tree, c.row), nullptr) << c.row;
    EXPECT_NE(findByRole(tree, "switch", c.switchName), nullptr) << c.switchName;
  }
}

TEST(SettingsView, ProfileWithoutNameReadsSignedIn) {
  // With no name given, "Signed in" takes its place and the email is still shown.
  Element tree = render(SettingsView{.email = "ann@example.com"});
  EXPECT_NE(findByText(tree, "Signed in"), nullptr);
  EXPECT_NE(findByText(tree, "ann@example.com"), nullptr);
}

TEST(SettingsView, LaunchSwitchShowsTheHostsStateAndAsksForTheOpposite) {
  struct Case {
    // Empty means the host's state is not known: the switch then reads as off and is disabled.
    std::optional<bool> autostart;
    const char* checked;
    const char* asks;
    bool disabled;
  };
  for (const Case& c : {Case{std::nullopt, "false", "true", true},
                        Case{false, "false", "true", false}, Case{true, "true", "false", false}}) {
    Element tree = render(SettingsView{.autostart = c.autostart});
    const Element& toggle = launchSwitch(tree);
    EXPECT_EQ(*toggle.attrText("aria-checked"), c.checked);
    // The value is the state being requested, not the current one: a checked switch carries
    // "false".
    EXPECT_EQ(*toggle.attrText("value"), c.asks);
    EXPECT_EQ(toggle.hasFlag("disabled"), c.disabled);
    EXPECT_EQ(handlerOf(toggle), "onAutostart");
  }
}

TEST(SettingsView, AwayRowsAskAfterTheChosenMinutesOrSayTheFaceCannotTell) {
  // The outer flag says whether time away can be detected; the inner pair is asking switched on
  // and the minutes, here 15.
  Element tree = render(SettingsView{.away = SettingsView::Away{true, {true, 15}}});
  const Element* ask = findByRole(tree, "switch", "Ask about time away from this PC");
  // Must stop the test on null, since the next lines dereference the pointer.
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(*ask->attrText("aria-checked"), "true");
  EXPECT_EQ(*ask->attrText("value"), "false");
  EXPECT_EQ(handlerOf(*ask), "onAskAway");
  // The four durations sit between Back and Sign out, in rising order.
  EXPECT_EQ(namesByRole(tree, "button"),
            (std::vector<std::string>{"Back", "5 minutes", "10 minutes", "15 minutes", "30 minutes",
                                      "Sign out", "Quit Zelk"}));
  const Element* chosen = findByRole(tree, "button", "15 minutes");
  // The pressed state marks the choice, while the value carries the minutes as text for
  // onAwayThreshold.
  EXPECT_EQ(*chosen->attrText("aria-pressed"), "true");
  EXPECT_EQ(*chosen->attrText("value"), "15");
  EXPECT_EQ(handlerOf(*chosen), "onAwayThreshold");
  EXPECT_EQ(*findByRole(tree, "button", "5 minutes")->attrText("aria-pressed"), "false");

  // Switched off, the minutes cannot be chosen.
  tree = render(SettingsView{.away = SettingsView::Away{true, {false, 15}}});
  // The duration buttons stay in the tree and are only disabled.
  EXPECT_TRUE(findByRole(tree, "button", "30 minutes")->hasFlag("disabled"));

  // Without detection the switch is left out altogether and a sentence explains why.
  tree = render(SettingsView{.away = SettingsView::Away{false, {}}});
  EXPECT_EQ(findByRole(tree, "switch", "Ask about time away from this PC"), nullptr);
  EXPECT_NE(findByText(tree, "A browser cannot tell when you are away, so Zelk asks nothing here."),
            nullptr);
}

}  // namespace
}  // namespace zelk::ui
