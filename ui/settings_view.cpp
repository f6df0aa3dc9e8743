/*
 * Builds the settings screen as an element tree from a SettingsView. render stacks the account
 * row, the launch switch, the optional rows about time away and the closing actions on one sheet,
 * then places it in the scene. The controls keep no state of their own: each names a handler and
 * carries in its value attribute what a press asks for, so a change shows only when the tree is
 * rendered again from new data.
 */
#include "ui/settings_view.h"

#include "ui/blocks.h"

namespace zelk::ui {
namespace {

Element row(const std::string& main, const std::string& small, std::optional<Element> control) {
  return div("settings-row")
      .add(div("settings-row__text")
               .add(para("settings-row__main", main), para("settings-row__small", small)),
           std::move(control));
}

// Each desktop's own word for starting a session.
std::string atLogin(Desktop desktop) {
  return desktop == Desktop::Windows ? "when I sign into Windows" : "when I log in";
}

Element launchSwitch(std::optional<bool> autostart, Desktop desktop) {
  // An unknown setting is drawn as off, and the switch is disabled below so that it cannot be
  // pressed on that guess. Once known, true gives aria-checked "true" and value "false".
  bool on = autostart.value_or(false);
  return button("switch", "onAutostart")
      .role("switch")
      .label("Launch " + atLogin(desktop))
      .attr("aria-checked", on ? "true" : "false")
      .attr("value", on ? "false" : "true")
      .disabled(!autostart.has_value())
      .add(el("span", "switch__knob").attr("aria-hidden", "true"));
}

Element askAwaySwitch(bool on) {
  return button("switch", "onAskAway")
      .role("switch")
      .label("Ask about time away from this PC")
      .attr("aria-checked", on ? "true" : "false")
      .attr("value", on ? "false" : "true")
      .add(el("span", "switch__knob").attr("aria-hidden", "true"));
}

// One button for each offered threshold, with the current one marked by class and aria-pressed.
// With 15 stored, only the button whose minutes equal 15 is pressed; a stored value outside the
// offered list leaves them all unpressed. While asking is off the buttons are disabled but still
// show the choice.
Element thresholdChoices(const AwaySettings& settings) {
  Element group = div("minutes").role("group").label("Ask after");
  for (int minutes : core::awayThresholdChoicesMin) {
    const bool chosen = minutes == settings.thresholdMin;
    group.add(button(chosen ? "minutes__choice minutes__choice--chosen" : "minutes__choice",
                     "onAwayThreshold")
                  .attr("value", std::to_string(minutes))
                  .attr("aria-pressed", chosen ? "true" : "false")
                  .label(std::to_string(minutes) + " minutes")
                  .disabled(!settings.ask)
                  .setText(std::to_string(minutes) + " min"));
  }
  return group;
}

void addAwayRows(Element& content, const SettingsView::Away& away) {
  // Without a way to detect absence, the explanation replaces both the switch and the threshold
  // choices, whatever the settings hold.
  if (!away.available) {
    content.add(row("Ask about time away from this PC",
                    "A browser cannot tell when you are away, so Zelk asks nothing here.",
                    std::nullopt));
    return;
  }
  content.add(row("Ask about time away from this PC",
                  "After a lock, a sleep or a pause in input, ask how to count it.",
                  askAwaySwitch(away.settings.ask)),
              div("settings-row")
                  .add(para("settings-row__main", "Ask after"), thresholdChoices(away.settings)));
}

}  // namespace

Element render(const SettingsView& view) {
  constexpr bool compact = true;
  Element content = sheet();
  content.attr("class", "sheet sheet--fixed");
  content.add(row(view.name.value_or("Signed in"), view.email.value_or(""), std::nullopt),
              row("Launch Zelk " + atLogin(view.desktop),
                  "Opens quietly in the tray and asks if you want to start work.",
                  launchSwitch(view.autostart, view.desktop)));
  // The away rows append to the sheet in place, so this call's position sets their place on
  // screen, between launch and sign-out.
  if (view.away) addAwayRows(content, *view.away);
  content.add(div("settings-actions")
                  .add(actionButton({.kind = ButtonKind::Outline,
                                     .text = "Sign out",
                                     .handler = "onSignOut",
                                     .block = true}),
                       linkButton("Quit Zelk", "onQuit")));
  // content is moved into the scene here, so every row must have been added before this point.
  return scene(Theme::Blue, compact, "settings")
      .add(topBarWithBack("onBack", compact), title("Settings"), std::move(content));
}

}  // namespace zelk::ui
