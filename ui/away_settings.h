#pragma once

// The user's choices about time away from this PC, kept in the LocalStore:
//
//   "zelk.away.v1"  {"ask":true,"thresholdMin":15}

#include <string_view>

#include "core/away.h"
#include "tracker/local_store.h"

namespace zelk::ui {

struct AwaySettings {
  bool ask = true;  // "Ask about time away from this PC"
  int thresholdMin = core::defaultAwayThresholdMin;
  bool operator==(const AwaySettings&) const = default;
};

inline constexpr std::string_view awaySettingsKey = "zelk.away.v1";

// The defaults when nothing is kept or the text does not read; a threshold that is not one of
// the choices reads as the default.
AwaySettings loadAwaySettings(tracker::LocalStore& store);
// Throws tracker::LocalStoreError when the write fails.
void saveAwaySettings(tracker::LocalStore& store, const AwaySettings& settings);

}  // namespace zelk::ui
