#pragma once

// The element tree that views return and the page draws. A tree is a plain value: views
// build it top-down like markup, the controller compares two trees to skip sending one that
// did not change, and element_json.h turns it into the page's JSON form.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zelk::ui {

// An attribute is text, or a boolean for attributes that are either present or absent
// (disabled, checked, required).
using AttrValue = std::variant<std::string, bool>;

struct Element {
  std::string tag;
  std::map<std::string, AttrValue, std::less<>> attrs;
  std::optional<std::string> text;
  std::vector<Element> children;
  // DOM event name -> handler name ("click" -> "onStart"); the controller maps the handler
  // name back to a callback.
  std::map<std::string, std::string, std::less<>> on;
  std::optional<std::string> key;

  friend bool operator==(const Element&, const Element&) = default;

  // Chainable setters. The lvalue forms change the element in place; the rvalue forms let a
  // view write el("div", "sheet").add(...).on(...) as one expression.
  Element& attr(std::string name, std::string value) &;
  Element attr(std::string name, std::string value) &&;
  Element& flag(std::string name, bool present) &;
  Element flag(std::string name, bool present) &&;
  Element& setText(std::string value) &;
  Element setText(std::string value) &&;
  Element& handle(std::string event, std::string handler) &;
  Element handle(std::string event, std::string handler) &&;
  Element& setKey(std::string value) &;
  Element setKey(std::string value) &&;

  // Shorthands for the attributes views set most.
  Element& label(std::string name) & { return attr("aria-label", std::move(name)); }
  Element label(std::string name) && { return std::move(attr("aria-label", std::move(name))); }
  Element& role(std::string value) & { return attr("role", std::move(value)); }
  Element role(std::string value) && { return std::move(attr("role", std::move(value))); }
  Element& disabled(bool value) & { return flag("disabled", value); }
  Element disabled(bool value) && { return std::move(flag("disabled", value)); }
  Element& onClick(std::string handler) & { return handle("click", std::move(handler)); }
  Element onClick(std::string handler) && { return std::move(handle("click", std::move(handler))); }

  // Appends children. Each argument is an Element, an optional Element (nothing when empty,
  // for parts a view shows only sometimes) or a vector of Elements (lists).
  template <class... Kids>
  Element& add(Kids&&... kids) & {
    (append(std::forward<Kids>(kids)), ...);
    return *this;
  }
  template <class... Kids>
  Element add(Kids&&... kids) && {
    (append(std::forward<Kids>(kids)), ...);
    return std::move(*this);
  }

  // The attribute's text, or nullptr when absent or boolean.
  const std::string* attrText(std::string_view name) const;
  // True when the boolean attribute is present and true.
  bool hasFlag(std::string_view name) const;
  // The classes of the class attribute, in order.
  std::vector<std::string> classes() const;
  bool hasClass(std::string_view name) const;

 private:
  void append(Element child) { children.push_back(std::move(child)); }
  void append(std::optional<Element> child) {
    if (child) children.push_back(std::move(*child));
  }
  void append(std::vector<Element> list) {
    for (auto& child : list) children.push_back(std::move(child));
  }
};

// An element with a tag and, when cls is not empty, a class attribute.
Element el(std::string tag, std::string cls = {});
// An element whose only content is text.
Element textEl(std::string tag, std::string cls, std::string text);

inline Element div(std::string cls = {}) {
  return el("div", std::move(cls));
}
inline Element span(std::string cls, std::string text) {
  return textEl("span", std::move(cls), std::move(text));
}
inline Element para(std::string cls, std::string text) {
  return textEl("p", std::move(cls), std::move(text));
}
// A button that never submits a form by accident; its click goes to handler.
Element button(std::string cls, std::string handler);

// The element when cond holds, else nothing (for Element::add).
inline std::optional<Element> when(bool cond, Element element) {
  if (!cond) return std::nullopt;
  return element;
}

}  // namespace zelk::ui
