#pragma once

// One-line descriptions of Win32 failures, for rejections and for the start-up error.

#include <windows.h>

#include <string>
#include <string_view>

namespace zelk::host::windows {

// The system's own message for `code`, followed by its number: "Access is denied. (error 5)";
// a failure HRESULT carries its number in hex: "Access is denied. (0x80070005)".
std::string describeError(DWORD code);
std::string describeResult(HRESULT result);
// "`what`: " and the description of GetLastError() as it is now.
std::string describeLastError(std::string_view what);

}  // namespace zelk::host::windows
