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
  bool on = autostart.value_or(false);
  return button("switch", "onAutostart")
      .role("switch")
      .label("Launch " + atLogin(desktop))
      .attr("aria-checked", on ? "true" : "false")
      .attr("value", on ? "false" : "true")
      .disabled(!autostart.has_value())
      .add(el("span", "switch__knob").attr("aria-hidden", "true"));
}

}  // namespace

Element render(const SettingsView& view) {
  constexpr bool compact = true;
  Element content = sheet();
  content.attr("class", "sheet sheet--fixed");
  content.add(row(view.name.value_or("Signed in"), view.email.value_or(""), std::nullopt),
              row("Launch Zelk " + atLogin(view.desktop),
                  "Opens quietly in the tray and asks if you want to start work.",
                  launchSwitch(view.autostart, view.desktop)),
              div("settings-actions")
                  .add(actionButton({.kind = ButtonKind::Outline,
                                     .text = "Sign out",
                                     .handler = "onSignOut",
                                     .block = true}),
                       linkButton("Quit Zelk", "onQuit")));
  return scene(Theme::Blue, compact, "settings")
      .add(topBarWithBack("onBack", compact), title("Settings"), std::move(content));
}

}  // namespace zelk::ui
