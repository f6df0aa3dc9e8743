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

const Element& launchSwitch(const Element& tree) {
  const Element* found = findByRole(tree, "switch", "Launch when I log in");
  if (found == nullptr) throw std::runtime_error("no launch switch");
  return *found;
}

TEST(SettingsView, ShowsTheAccountTheLaunchRowAndTheActionsInOrder) {
  Element tree =
      render(SettingsView{.name = "Ann Lee", .email = "ann@example.com", .autostart = true});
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
  for (const Case& c : {Case{Desktop::Linux, "Launch Zelk when I log in", "Launch when I log in"},
                        Case{Desktop::Windows, "Launch Zelk when I sign into Windows",
                             "Launch when I sign into Windows"}}) {
    Element tree = render(SettingsView{.autostart = false, .desktop = c.desktop});
    EXPECT_NE(findByText(tree, c.row), nullptr) << c.row;
    EXPECT_NE(findByRole(tree, "switch", c.switchName), nullptr) << c.switchName;
  }
}

TEST(SettingsView, ProfileWithoutNameReadsSignedIn) {
  Element tree = render(SettingsView{.email = "ann@example.com"});
  EXPECT_NE(findByText(tree, "Signed in"), nullptr);
  EXPECT_NE(findByText(tree, "ann@example.com"), nullptr);
}

TEST(SettingsView, LaunchSwitchShowsTheHostsStateAndAsksForTheOpposite) {
  struct Case {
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
    EXPECT_EQ(*toggle.attrText("value"), c.asks);
    EXPECT_EQ(toggle.hasFlag("disabled"), c.disabled);
    EXPECT_EQ(handlerOf(toggle), "onAutostart");
  }
}

}  // namespace
}  // namespace zelk::ui
