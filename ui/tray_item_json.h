#pragma once

// The JSON form of tray entries that the browser face sends to its page: {"id","label"} and
// "enabled" only when the entry carries it.

#include <boost/json/array.hpp>

#include <vector>

#include "ui/tray_items.h"

namespace zelk::ui {

boost::json::array toJson(const std::vector<TrayItem>& items);

}  // namespace zelk::ui
