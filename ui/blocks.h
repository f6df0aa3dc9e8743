#pragma once

// The building blocks every view is made of: the themed scene, the top bar with the brand
// mark and icon buttons, pills, the hero band with its illustration, the white sheet, text
// styles, stat tiles, buttons and the error line. Each is a small function returning an
// element whose classes the stylesheets in web/src/styles/ give their look.

#include <optional>
#include <string>
#include <vector>

#include "ui/element.h"

namespace zelk::ui {

enum class Theme { Yellow, Blue, Crimson, Navy };

// The root of a view: fills the window with the theme's background. viewName becomes the
// class view-<viewName>, which carries the sizes a view sets for itself. Compact scenes draw
// every block smaller (the small windows).
Element scene(Theme theme, bool compact, const std::string& viewName);

// An icon the page draws, hidden from assistive technology. size 0 leaves the icon at its
// natural size.
Element icon(const std::string& name, int size = 0);

// A round icon-only button; name is its accessible name and its tooltip. Solid buttons are
// white.
struct IconButton {
  std::string icon{};
  std::string name{};
  std::string handler{};
  bool solid = false;
};
Element iconButton(const IconButton& options, bool compact);
Element backButton(const std::string& handler, bool compact);

// The dotted ring and the word "zelk".
Element brandMark();

// The brand mark on the left and the actions on the right.
Element topBar(std::vector<Element> actions);
// The back button, then the brand mark; such bars carry no actions.
Element topBarWithBack(const std::string& handler, bool compact);
// The compact top bar of the day views: My hours, the web dashboard (where the view offers
// it), Minimize to tray (where the window can be put away) and Settings.
Element dayTopBar(bool withDashboard, bool withMinimize = true);

enum class PillKind { Plain, White, Yellow };
enum class StatusDot { Working, OnBreak, Finished };
Element pills(std::vector<Element> items);
Element pill(PillKind kind, std::vector<Element> content);
Element statusDot(StatusDot dot);

// A band at a fixed distance from the top (set by the view's stylesheet) that carries one
// illustration and takes no clicks.
Element hero(Element content, bool alignRight = false);
// One of the mascot's illustrations ("waving", "typing", "coffee", "resting",
// "offline-typing"), carrying its accessible name.
Element illustration(const std::string& name, int size);
std::string illustrationName(const std::string& name);

// The white panel across the bottom of the window.
Element sheet();

// Texts drawn on the scene.
// One line, or several (each drawn on a line of its own).
Element title(const std::string& text);
Element title(const std::vector<std::string>& lines);
Element greeting(std::optional<std::string> dateLine, const std::string& heading);

// Texts on the sheet.
Element sheetHeading(const std::string& text);
Element subText(const std::string& text);
Element label(const std::string& text);
// A running figure; it changes every second, so it is kept out of live announcements.
Element timer(const std::string& text, bool small = false);
// A failure text, announced to assistive technology as an alert.
Element errorLine(const std::string& text);
// The error line when there is a text, for Element::add.
std::optional<Element> errorLineIfAny(const std::optional<std::string>& text);

struct StatTile {
  std::string key{};
  std::string value{};
  std::string small{};  // optional smaller trailing part of the value
};
Element statTiles(const std::vector<StatTile>& tiles, bool warm = false);

enum class ButtonKind { Primary, Dark, Danger, Outline };
struct ActionButton {
  ButtonKind kind = ButtonKind::Primary;
  std::string text{};
  std::string handler{};
  bool block = false;  // the sheet's full width
  bool wide = false;   // 1.25 shares of its row
  bool disabled = false;
  std::optional<Element> lead{};  // an icon or badge before the text
};
Element actionButton(ActionButton options);
Element buttonRow(std::vector<Element> buttons);
// The navy circle with the play icon that primary buttons carry.
Element playBadge(int size = 32);
Element linkButton(const std::string& text, const std::string& handler, bool underlined = false);

}  // namespace zelk::ui
