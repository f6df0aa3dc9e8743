#pragma once

// Measuring and cutting UTF-8 text in the UTF-16 code units that Windows fields and
// JavaScript strings count. A character outside the Basic Multilingual Plane is two units.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::host {

bool isValidUtf8(std::string_view text);

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by
// U+FFFD, so that text from outside (arguments, system descriptions) is safe to pass on.
std::string sanitizedUtf8(std::string_view text);

// Its length in UTF-16 code units; nullopt when the text is not valid UTF-8.
std::optional<std::size_t> utf16Length(std::string_view utf8);

// The longest leading part of the text that fits in `maxUnits` UTF-16 code units, never
// ending inside a character: a character outside the BMP that would need the last unit and
// one more is left out whole. Invalid bytes count as U+FFFD, which is what the result holds
// for them.
std::string cutToUtf16Units(std::string_view utf8, std::size_t maxUnits);

}  // namespace zelk::host
