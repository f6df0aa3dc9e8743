/*
 * Searches an element tree by recursion, parents before children except where noted.
 * accessibleElements() collects roles and names in one walk that leaves out hidden subtrees, and
 * the role queries filter its result, so they share its order and its idea of hidden. findFirst(),
 * findByText() and findByFullText() walk the tree directly and therefore reach hidden parts too.
 * The element pointers in the results point into the tree passed in, which must outlive them.
 */
#include "ui/tests/tree_query.h"

#include <gtest/gtest.h>

#include <functional>

namespace zelk::ui::testing {
namespace {

// Only the exact value "true" hides an element. An icon without an aria-label stays hidden even
// with aria-hidden set to "false", since the second test doesn't look at that attribute.
bool hiddenFromAssistiveTech(const Element& element) {
  const std::string* hidden = element.attrText("aria-hidden");
  if (hidden != nullptr && *hidden == "true") return true;
  // The page draws icons hidden from assistive technology unless they carry a name.
  return element.tag == "icon" && element.attrText("aria-label") == nullptr;
}

// Includes hidden parts, unlike collectVisibleTexts(), and joins the pieces with nothing between
// them.
void collectTexts(const Element& element, std::string& out) {
  if (element.text) out += *element.text;
  for (const auto& child : element.children) collectTexts(child, out);
}

// Returning at a hidden element drops its whole subtree, even children that aren't marked
// themselves.
void collectVisibleTexts(const Element& element, std::vector<std::string>& out) {
  if (hiddenFromAssistiveTech(element)) return;
  if (element.text && !element.text->empty()) out.push_back(*element.text);
  for (const auto& child : element.children) collectVisibleTexts(child, out);
}

// An aria-label wins, even an empty one. Form controls otherwise take the nearest enclosing label
// and stay nameless without one, never using their own text; other elements use all the text
// inside them.
std::string nameOf(const Element& element, const std::vector<const Element*>& ancestors) {
  if (const std::string* label = element.attrText("aria-label")) return *label;
  if (element.tag == "input" || element.tag == "select" || element.tag == "textarea") {
    // The ancestors run from the root to the parent, so going backwards meets the innermost label
    // first.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
      if ((*it)->tag == "label") {
        // The label's text without the control's own.
        std::string text;
        // A std::function because the lambda calls itself. The control is recognised by address,
        // so for a label "Country" around a select the options' text stays out of the name.
        std::function<void(const Element&)> walk = [&](const Element& node) {
          if (&node == &element) return;
          if (node.text) text += *node.text;
          for (const auto& child : node.children) walk(child);
        };
        walk(**it);
        return text;
      }
    }
    return {};
  }
  return textOf(element);
}

// The ancestors vector is shared by the whole walk and holds the path down to the element's
// parent, so each push needs its pop before the next sibling. Elements without a role are not
// reported but still join the path, which is how a label is found for its control.
void walkAccessible(const Element& element, std::vector<const Element*>& ancestors,
                    std::vector<Found>& out) {
  if (hiddenFromAssistiveTech(element)) return;
  std::string role = roleOf(element);
  if (!role.empty()) out.push_back({&element, role, nameOf(element, ancestors)});
  ancestors.push_back(&element);
  for (const auto& child : element.children) walkAccessible(child, ancestors, out);
  ancestors.pop_back();
}

}  // namespace

const Element* findFirst(const Element& tree, const std::function<bool(const Element&)>& match) {
  if (match(tree)) return &tree;
  for (const auto& child : tree.children)
    if (const Element* found = findFirst(child, match)) return found;
  return nullptr;
}

std::string roleOf(const Element& element) {
  // A role attribute wins even when empty, which leaves the element out of accessibleElements().
  if (const std::string* role = element.attrText("role")) return *role;
  const std::string& tag = element.tag;
  if (tag == "button") return "button";
  if (tag == "a") return "link";
  if (tag == "form") return "form";
  if (tag == "progress") return "progressbar";
  if (tag == "ul" || tag == "ol") return "list";
  if (tag == "li") return "listitem";
  if (tag == "illustration") return "img";
  if (tag == "icon") return "img";  // only reached when the icon carries a name
  // Matches h1 to h6: "hr" fails the digit range and "header" the length, which is tested first so
  // that both index reads are in range.
  if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') return "heading";
  if (tag == "input") {
    const std::string* type = element.attrText("type");
    // An input without a type counts as text. A type not listed below, such as "number", gets no
    // role, so role queries don't find it.
    std::string kind = type ? *type : "text";
    if (kind == "checkbox") return "checkbox";
    if (kind == "radio") return "radio";
    if (kind == "text" || kind == "email" || kind == "password") return "textbox";
  }
  return {};
}

std::string textOf(const Element& element) {
  std::string out;
  collectTexts(element, out);
  return out;
}

std::vector<std::string> textsOf(const Element& tree) {
  std::vector<std::string> out;
  collectVisibleTexts(tree, out);
  return out;
}

std::vector<Found> accessibleElements(const Element& tree) {
  std::vector<Found> out;
  std::vector<const Element*> ancestors;
  walkAccessible(tree, ancestors, out);
  return out;
}

std::vector<Found> findAllByRole(const Element& tree, std::string_view role) {
  std::vector<Found> out;
  for (auto& found : accessibleElements(tree)) {
    if (found.role == role) out.push_back(found);
  }
  return out;
}

const Element* findByRole(const Element& tree, std::string_view role, std::string_view name) {
  const Element* match = nullptr;
  for (const auto& found : findAllByRole(tree, role)) {
    if (found.name != name) continue;
    if (match != nullptr) {
      // This doesn't stop the test, so the first match is still returned for the caller to go on
      // with.
      ADD_FAILURE() << "more than one " << role << " named \"" << name << "\"";
      return match;
    }
    // Points into the tree and not into the temporary list, so it stays valid after the loop.
    match = found.element;
  }
  return match;
}

const Element* findByText(const Element& tree, std::string_view text) {
  if (tree.text && *tree.text == text) return &tree;
  for (const auto& child : tree.children) {
    if (const Element* found = findByText(child, text)) return found;
  }
  return nullptr;
}

// Children are tried first: when a paragraph holds only a bold "Hi", both have that full text and
// the bold element is returned. Text split over several elements can match here, though not in
// findByText().
const Element* findByFullText(const Element& tree, std::string_view text) {
  for (const auto& child : tree.children) {
    if (const Element* found = findByFullText(child, text)) return found;
  }
  if (textOf(tree) == text) return &tree;
  return nullptr;
}

std::string handlerOf(const Element& element, std::string_view event) {
  auto found = element.on.find(event);
  return found == element.on.end() ? std::string{} : found->second;
}

std::vector<std::string> namesByRole(const Element& tree, std::string_view role) {
  std::vector<std::string> names;
  for (const auto& found : findAllByRole(tree, role)) names.push_back(found.name);
  return names;
}

}  // namespace zelk::ui::testing
