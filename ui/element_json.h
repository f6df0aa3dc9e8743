#pragma once

// The JSON form of an element tree, as the page reads it:
// {"tag":..., "attrs":{...}, "text":..., "children":[...], "on":{...}, "key":...}
// with the optional members left out when empty.

#include <boost/json/fwd.hpp>
#include <string>

#include "ui/element.h"

namespace zelk::ui {

boost::json::value toJsonValue(const Element& element);
std::string toJson(const Element& element);

}  // namespace zelk::ui
