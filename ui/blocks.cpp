/*
 * Builds the reusable Element pieces that views such as the away question are assembled from.
 * Small builders feed larger ones: an icon goes into an icon button, that into a top bar, and the
 * bar into a scene. No state is kept, so each call gives a new Element for the caller to place.
 * Looks are chosen through class names, a base name plus modifiers, and handlers are passed on as
 * names rather than callbacks. Roles, labels and aria attributes are set here, so views get them
 * without extra work.
 */
#include "ui/blocks.h"

#include <utility>

namespace zelk::ui {
namespace {

std::string themeClass(Theme theme) {
  switch (theme) {
    case Theme::Yellow:
      return "scene--yellow";
    case Theme::Blue:
      return "scene--blue";
    case Theme::Crimson:
      return "scene--crimson";
    case Theme::Navy:
      return "scene--navy";
  }
  // Reached only by a value outside the cases above, which then takes the yellow look.
  return "scene--yellow";
}

// Joins class names with single spaces and skips empty ones, so an optional modifier can be passed
// as "" without leaving a double space.
std::string joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

// Icons inside the small round buttons of compact scenes are drawn smaller.
constexpr int compactIconSize = 16;

}  // namespace

// The view's name becomes a class of its own: Theme::Yellow, not compact, "away" gives "scene
// scene--yellow view-away".
Element scene(Theme theme, bool compact, const std::string& viewName) {
  return div(
      joined({"scene", themeClass(theme), compact ? "scene--compact" : "", "view-" + viewName}));
}

Element icon(const std::string& name, int size) {
  Element element = el("icon").attr("name", name);
  // Zero or less leaves the attribute off, so no size is asked for.
  if (size > 0) element.attr("size", std::to_string(size));
  return element;
}

// Compact buttons ask for the smaller icon; the others pass 0, which icon() turns into no size at
// all.
Element iconButton(const IconButton& options, bool compact) {
  // A mouse user sees only the icon: the tooltip gives the same words as the name.
  return button(options.solid ? "icon-btn icon-btn--solid" : "icon-btn", options.handler)
      .label(options.name)
      .attr("title", options.name)
      .add(icon(options.icon, compact ? compactIconSize : 0));
}

Element backButton(const std::string& handler, bool compact) {
  return iconButton({.icon = "back", .name = "Back", .handler = handler}, compact);
}

Element brandMark() {
  // The ring is drawn here rather than as an icon: it takes the ink colour of the scene and
  // its dots come from the stroke's dash pattern.
  Element ring = el("svg", "brand__ring")
                     .attr("viewBox", "0 0 32 32")
                     .attr("aria-hidden", "true")
                     .attr("focusable", "false")
                     .add(el("circle")
                              .attr("cx", "16")
                              .attr("cy", "16")
                              .attr("r", "12")
                              .attr("fill", "none")
                              .attr("stroke", "currentColor")
                              .attr("stroke-width", "4")
                              .attr("stroke-linecap", "round")
                              .attr("stroke-dasharray", "2 5.2"));
  // The ring is hidden from assistive technology, so the word beside it is what names the brand.
  return div("brand").add(std::move(ring), span("brand__word", "zelk"));
}

Element topBar(std::vector<Element> actions) {
  Element bar = div("topbar").add(brandMark());
  // With no actions the wrapper is left out too, so the bar holds just the brand mark, as on the
  // away scene.
  if (!actions.empty()) bar.add(div("topbar__actions").add(std::move(actions)));
  return bar;
}

Element topBarWithBack(const std::string& handler, bool compact) {
  return div("topbar topbar--back").add(backButton(handler, compact), brandMark());
}

// The buttons keep a fixed order, hours first and settings last, with the optional two between
// them. Settings is the solid one. With both flags false, two buttons remain.
Element dayTopBar(bool withDashboard, bool withMinimize) {
  constexpr bool compact = true;
  std::vector<Element> actions;
  actions.push_back(
      iconButton({.icon = "hours", .name = "My hours", .handler = "onHours"}, compact));
  if (withDashboard)
    actions.push_back(iconButton(
        {.icon = "globe", .name = "Open web dashboard", .handler = "onDashboard"}, compact));
  if (withMinimize)
    actions.push_back(iconButton(
        {.icon = "minimize", .name = "Minimize to tray", .handler = "onMinimize"}, compact));
  actions.push_back(iconButton(
      {.icon = "settings", .name = "Settings", .handler = "onSettings", .solid = true}, compact));
  return topBar(std::move(actions));
}

Element pills(std::vector<Element> items) {
  return div("pills").add(std::move(items));
}

// A kind other than White or Yellow keeps the plain "pill" class.
Element pill(PillKind kind, std::vector<Element> content) {
  std::string cls = "pill";
  if (kind == PillKind::White) cls += " pill--white";
  if (kind == PillKind::Yellow) cls += " pill--yellow";
  return el("span", cls).add(std::move(content));
}

// The dot is hidden from assistive technology, so a view has to give the status in words as well.
Element statusDot(StatusDot dot) {
  std::string cls = "status-dot";
  switch (dot) {
    case StatusDot::Working:
      cls += " status-dot--working";
      break;
    case StatusDot::OnBreak:
      cls += " status-dot--break";
      break;
    case StatusDot::Finished:
      cls += " status-dot--finished";
      break;
  }
  return el("span", cls).attr("aria-hidden", "true");
}

Element hero(Element content, bool alignRight) {
  return div(alignRight ? "hero hero--right" : "hero").add(std::move(content));
}

// The label comes from illustrationName, so "coffee" is announced as "Zelk relaxing with a cup of
// coffee".
Element illustration(const std::string& name, int size) {
  return el("illustration")
      .attr("name", name)
      .attr("size", std::to_string(size))
      .label(illustrationName(name));
}

std::string illustrationName(const std::string& name) {
  if (name == "waving") return "Zelk waving hello";
  if (name == "typing") return "Zelk typing on a laptop";
  if (name == "coffee") return "Zelk relaxing with a cup of coffee";
  if (name == "resting") return "Zelk getting ready to rest";
  if (name == "offline-typing") return "Zelk typing on a laptop while offline";
  // A name without a description is its own label; a new drawing needs a line above to be
  // described in words.
  return name;
}

Element sheet() {
  return div("sheet");
}

Element title(const std::string& text) {
  return textEl("h1", "title", text);
}

// Each line gets its own span inside a single h1, so a title in several lines stays one heading.
Element title(const std::vector<std::string>& lines) {
  Element heading = el("h1", "title");
  for (const auto& line : lines) heading.add(span("title__line", line));
  return heading;
}

Element greeting(std::optional<std::string> dateLine, const std::string& heading) {
  Element block = div("greeting");
  if (dateLine) block.add(para("greeting__date", *dateLine));
  return std::move(block).add(textEl("h1", "greeting__heading", heading));
}

Element sheetHeading(const std::string& text) {
  return textEl("h2", "sheet-heading", text);
}
Element subText(const std::string& text) {
  return para("subtext", text);
}
Element label(const std::string& text) {
  return para("label", text);
}

// The text may change every second; aria-live "off" keeps screen readers from announcing each
// change.
Element timer(const std::string& text, bool small) {
  return para(small ? "timer timer--small" : "timer", text).role("timer").attr("aria-live", "off");
}

// The alert role makes screen readers announce the line when it appears, without the focus moving
// to it.
Element errorLine(const std::string& text) {
  return para("error-line", text).role("alert");
}

std::optional<Element> errorLineIfAny(const std::optional<std::string>& text) {
  // Only a missing text gives no element; an empty string still gives an error line.
  if (!text) return std::nullopt;
  return errorLine(*text);
}

Element statTiles(const std::vector<StatTile>& tiles, bool warm) {
  Element row = div("tiles");
  for (const auto& tile : tiles) {
    Element value = para("tile__value", tile.value);
    // A tile with a small part swaps its plain text for two spans. The space ending the first
    // keeps them apart: value "7" with small "h" reads "7 h".
    if (!tile.small.empty()) {
      value.text.reset();
      value.add(span("", tile.value + " "), span("tile__small", tile.small));
    }
    row.add(
        div(warm ? "tile tile--warm" : "tile").add(para("tile__key", tile.key), std::move(value)));
  }
  return row;
}

// The kind adds one colour modifier, while block and wide are independent of it: a Primary block
// button gets "btn btn--primary btn--block". The options are taken by value so that the lead
// element can be moved out of them.
Element actionButton(ActionButton options) {
  std::string cls = "btn";
  switch (options.kind) {
    case ButtonKind::Primary:
      cls += " btn--primary";
      break;
    case ButtonKind::Dark:
      cls += " btn--dark";
      break;
    case ButtonKind::Danger:
      cls += " btn--danger";
      break;
    case ButtonKind::Outline:
      cls += " btn--outline";
      break;
  }
  if (options.block) cls += " btn--block";
  if (options.wide) cls += " btn--wide";
  Element b = button(cls, options.handler).disabled(options.disabled);
  // The lead is added before the text, so it comes first in the button.
  if (options.lead) b.add(std::move(*options.lead));
  return std::move(b).add(span("btn__text", options.text));
}

Element buttonRow(std::vector<Element> buttons) {
  return div("btn-row").add(std::move(buttons));
}

Element playBadge(int size) {
  Element badge = el("span", "play-badge").attr("aria-hidden", "true").add(icon("play"));
  // 32 is the base size and needs no modifier; 40 would give "play-badge play-badge--40". The
  // class is written out in full, base name included.
  if (size != 32) badge.attr("class", "play-badge play-badge--" + std::to_string(size));
  return badge;
}

Element linkButton(const std::string& text, const std::string& handler, bool underlined) {
  return button(underlined ? "link-btn link-btn--underlined" : "link-btn", handler).setText(text);
}

}  // namespace zelk::ui
