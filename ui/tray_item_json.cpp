/*
 * Builds one JSON object per tray entry, keeping the menu's order.
 */
#include "ui/tray_item_json.h"

#include <boost/json/object.hpp>

namespace zelk::ui {

boost::json::array toJson(const std::vector<TrayItem>& items) {
  boost::json::array list;
  list.reserve(items.size());
  for (const auto& item : items) {
    boost::json::object entry{{"id", item.id}, {"label", item.label}};
    // Tests whether a value is present, not what it is, so a set false is still written.
    if (item.enabled) entry["enabled"] = *item.enabled;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace zelk::ui
