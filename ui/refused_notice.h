#pragma once

// What the service did not record of the punches made on this PC, and why, shown in the
// day's views until the user has seen it. Where the intent is plain (a start refused only
// because the day was already finished) it offers to record it as another session.

#include <optional>
#include <span>
#include <string>

#include "tracker/refused_punches.h"
#include "ui/element.h"
#include "ui/view_support.h"

namespace zelk::ui {

// Handlers: "onRecordRefused" (only when offered), "onAcknowledgeRefused".
struct RefusedNotice {
  std::span<const tracker::RefusedPunch> punches{};  // the tracker's list, read in place
  bool offerNewSession = false;
};

Element render(const RefusedNotice& notice, const Zone& tz);
// The notice when there is one, for Element::add.
inline std::optional<Element> renderIfAny(const std::optional<RefusedNotice>& notice,
                                          const Zone& tz) {
  if (!notice || notice->punches.empty()) return std::nullopt;
  return render(*notice, tz);
}

// Why the service did not record a punch, from the code it gave.
std::string refusedReason(const std::optional<std::string>& code);

}  // namespace zelk::ui
