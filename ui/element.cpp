/*
 * Setters that fill in an element, queries that read its attributes, and free functions that
 * assemble common shapes from both. The lvalue setters do the work and return the element itself;
 * each rvalue twin calls its lvalue form and moves the result into a new value. Setting a name
 * twice keeps the later value.
 */
#include "ui/element.h"

namespace zelk::ui {

Element& Element::attr(std::string name, std::string value) & {
  attrs.insert_or_assign(std::move(name), AttrValue{std::move(value)});
  return *this;
}
Element Element::attr(std::string name, std::string value) && {
  // Inside an rvalue member *this is still an lvalue, so this call picks the & overload and does
  // not recurse. Returning by value keeps a chain on a temporary from ending in a dangling
  // reference.
  return std::move(attr(std::move(name), std::move(value)));
}

Element& Element::flag(std::string name, bool present) & {
  // A false flag is stored, not erased: the element then compares unequal to one that never had
  // the flag.
  attrs.insert_or_assign(std::move(name), AttrValue{present});
  return *this;
}
Element Element::flag(std::string name, bool present) && {
  return std::move(flag(std::move(name), present));
}

Element& Element::setText(std::string value) & {
  text = std::move(value);
  return *this;
}
Element Element::setText(std::string value) && {
  return std::move(setText(std::move(value)));
}

Element& Element::handle(std::string event, std::string handler) & {
  on.insert_or_assign(std::move(event), std::move(handler));
  return *this;
}
Element Element::handle(std::string event, std::string handler) && {
  return std::move(handle(std::move(event), std::move(handler)));
}

Element& Element::setKey(std::string value) & {
  key = std::move(value);
  return *this;
}
Element Element::setKey(std::string value) && {
  return std::move(setKey(std::move(value)));
}

const std::string* Element::attrText(std::string_view name) const {
  auto found = attrs.find(name);
  if (found == attrs.end()) return nullptr;
  // get_if gives nullptr for a boolean, so a flag reads like a missing text. The pointer refers
  // into attrs and lasts only as long as that entry keeps its text.
  return std::get_if<std::string>(&found->second);
}

bool Element::hasFlag(std::string_view name) const {
  auto found = attrs.find(name);
  if (found == attrs.end()) return false;
  const bool* value = std::get_if<bool>(&found->second);
  return value != nullptr && *value;
}

// Splits on spaces only, skipping runs of them: " a  b" gives "a" and "b". A tab would stay part
// of a name.
std::vector<std::string> Element::classes() const {
  std::vector<std::string> result;
  const std::string* cls = attrText("class");
  if (cls == nullptr) return result;
  std::string_view rest = *cls;
  while (!rest.empty()) {
    auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    auto end = rest.find(' ');
    // For the last class end is npos, and substr then takes all that is left.
    result.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  return result;
}

bool Element::hasClass(std::string_view name) const {
  for (const auto& cls : classes()) {
    if (cls == name) return true;
  }
  return false;
}

Element el(std::string tag, std::string cls) {
  Element element;
  element.tag = std::move(tag);
  // An empty class adds no entry, so a bare element keeps attrs empty and its JSON has no "attrs"
  // member.
  if (!cls.empty()) element.attrs.emplace("class", AttrValue{std::move(cls)});
  return element;
}

Element textEl(std::string tag, std::string cls, std::string text) {
  Element element = el(std::move(tag), std::move(cls));
  element.text = std::move(text);
  return element;
}

Element button(std::string cls, std::string handler) {
  return el("button", std::move(cls)).attr("type", "button").onClick(std::move(handler));
}

}  // namespace zelk::ui
