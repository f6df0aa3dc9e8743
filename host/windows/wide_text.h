#pragma once

// UTF-8 (what the program speaks) to and from UTF-16 (what Win32 speaks), strictly: an
// ill-formed sequence on either side is reported, never replaced.

#include <optional>
#include <string>
#include <string_view>

namespace zelk::host::windows {

// nullopt when `utf8` is not well-formed UTF-8.
std::optional<std::wstring> toWide(std::string_view utf8);
// nullopt when `wide` holds an unpaired surrogate.
std::optional<std::string> fromWide(std::wstring_view wide);

// For texts the program made itself or that may be shown repaired: invalid parts as U+FFFD.
std::wstring toWideLenient(std::string_view utf8);
std::string fromWideLenient(std::wstring_view wide);

}  // namespace zelk::host::windows
