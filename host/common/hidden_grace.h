#pragma once

// How long the web view is kept, at full cost, after the window was hidden: a reopen within
// it finds the page as it was; after it the view is let go (Linux) or suspended (Windows).
// Half a minute; ZELK_HIDDEN_GRACE_MS sets another time, in whole milliseconds (tests).

#include <chrono>
#include <optional>
#include <string_view>

namespace zelk::host {

inline constexpr std::chrono::milliseconds standardHiddenGrace{30'000};

// The grace time a setting gives: whole non-negative milliseconds, else the standard one.
std::chrono::milliseconds hiddenGraceFrom(std::optional<std::string_view> setting);
// From ZELK_HIDDEN_GRACE_MS.
std::chrono::milliseconds hiddenGrace();

}  // namespace zelk::host
