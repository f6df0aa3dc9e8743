#pragma once

// One entry of the tray menu as the interface sends it to the host. The host shows "sep" as
// a separator line whatever its label, and sends the id back as the tray choice.

#include <optional>
#include <string>

namespace zelk::ui {

struct TrayItem {
  std::string id;
  std::string label;
  std::optional<bool> enabled;  // absent: selectable

  friend bool operator==(const TrayItem&, const TrayItem&) = default;
};

}  // namespace zelk::ui
