#pragma once

// Finds things in a view's tree the way a user, or assistive technology, would: by role and
// accessible name, by visible text. Tests assert on these rather than on the tree's shape.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/element.h"

namespace zelk::ui::testing {

// The role an element exposes: its role attribute, else the role its tag implies
// (button, link, textbox, checkbox, radio, heading, progressbar, img, form, list, listitem),
// else empty.
std::string roleOf(const Element& element);

// All text inside the element, in document order, as the DOM's textContent would give it.
std::string textOf(const Element& element);

// Every text node of the tree in document order, skipping parts hidden from assistive
// technology. Handy to check what comes before what.
std::vector<std::string> textsOf(const Element& tree);

struct Found {
  const Element* element = nullptr;
  std::string role;
  std::string name;  // accessible name
};

// Every element with an accessible role, in document order, skipping hidden parts.
std::vector<Found> accessibleElements(const Element& tree);

// The one element with this role and accessible name; nullptr when there is none. A second
// match is a failure of the test (reported through ADD_FAILURE).
const Element* findByRole(const Element& tree, std::string_view role, std::string_view name);
std::vector<Found> findAllByRole(const Element& tree, std::string_view role);

// The first element (in document order) that matches; nullptr if none.
const Element* findFirst(const Element& tree, const std::function<bool(const Element&)>& match);

// The first element (in document order) whose own text is exactly text; nullptr if none.
const Element* findByText(const Element& tree, std::string_view text);
// The first element whose textOf is exactly text, preferring the innermost.
const Element* findByFullText(const Element& tree, std::string_view text);

// The handler bound to the event, or empty.
std::string handlerOf(const Element& element, std::string_view event = "click");

// Names, in document order, of all accessible elements with the role.
std::vector<std::string> namesByRole(const Element& tree, std::string_view role);

}  // namespace zelk::ui::testing
