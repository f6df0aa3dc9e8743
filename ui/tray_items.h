#pragma once

// The tray menu and tooltip, composed from the projected day. The host only draws them and
// reports the id of the entry chosen.

#include <optional>
#include <string>
#include <vector>

#include "tracker/day_view.h"
#include "ui/view_support.h"

namespace zelk::ui {

// One entry of the tray menu. The id "sep" makes a separator line, whatever the label.
struct TrayItem {
  std::string id;
  std::string label;
  std::optional<bool> enabled;  // set (to false) only on the status line

  bool operator==(const TrayItem&) const = default;
};

// What the tray says beside the projected day.
struct TrayContext {
  // Signed out, the tray offers no punch: whoever punched would punch into nobody's day.
  bool signedIn = true;
  // The whole finished day, where it held more than its last session.
  std::optional<DayTotals> today{};
};

// Ids: "open", "status", "start", "break", "resume", "end", "dashboard", "quit", "sep".
std::vector<TrayItem> buildTrayItems(const tracker::DayView& view, const Zone& zone,
                                     const TrayContext& context = {});
std::string buildTrayTooltip(const tracker::DayView& view, const TrayContext& context = {});

}  // namespace zelk::ui
