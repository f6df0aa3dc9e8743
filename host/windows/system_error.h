#pragma once

// One-line descriptions of Win32 failures, for rejections and for the start-up error.

#include <windows.h>

#include <string>
#include <string_view>

namespace zelk::host::windows {

// The system's own message for `code`, followed by its number: "Access is denied. (error 5)".
std::string describeError(DWORD code);
// "`what`: " and the description of GetLastError() as it is now.
std::string describeLastError(std::string_view what);

}  // namespace zelk::host::windows
