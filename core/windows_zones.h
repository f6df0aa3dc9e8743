#pragma once
// Windows names its time zones by registry key ("W. Europe Standard Time"); CLDR's
// windowsZones table gives the IANA zone of each key (the one for territory "001").

#include <string_view>

namespace zelk::core {

// Empty for a key the table does not know.
std::string_view ianaZoneForWindowsKey(std::string_view key);

}  // namespace zelk::core
