#pragma once

// The JSON form of an element tree, as the page reads it:
// {"tag":..., "attrs":{...}, "text":..., "children":[...], "on":{...}, "key":...}
// with the optional members left out when empty. Written straight into text: a tree is sent
// on every change, and building a JSON value tree first would cost more than the render.

#include <string>
#include <string_view>

#include "ui/element.h"

namespace zelk::ui {

// Appends the element's JSON to out.
void writeJson(std::string& out, const Element& element);
std::string toJson(const Element& element);

// Pieces of the same form: text as a JSON string (quotes included), an element's attributes
// and its bindings as JSON objects.
void writeJsonString(std::string& out, std::string_view text);
void writeAttrs(std::string& out, const Element& element);
void writeBindings(std::string& out, const Element& element);

}  // namespace zelk::ui
