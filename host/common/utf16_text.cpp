/*
 * Walks UTF-8 text one sequence at a time to validate, repair, measure or cut it. Every public
 * function steps through the text with sequenceLength, where 0 marks an invalid byte; validating
 * and measuring stop there, while repairing and cutting put U+FFFD in its place and go on.
 */
#include "host/common/utf16_text.h"

#include <cstdint>

namespace zelk::host {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `text` (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0 when there is none.
std::size_t sequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // The bounds check makes a sequence cut off by the end of the text count as malformed instead of
  // reading past it.
  const auto continuation = [&](std::size_t i) {
    return i < text.size() && (byte(i) & 0xC0) == 0x80;
  };
  // Needs non-empty text; the callers' loops ensure it by running only while i is below the size.
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms. Like stray
  // continuation bytes, they fall through to the final 0.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Four-byte sequences are the characters outside the BMP: a surrogate pair in UTF-16.
std::size_t unitsOf(std::size_t sequence) {
  return sequence == 4 ? 2 : 1;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequenceLength(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string sanitizedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequenceLength(text.substr(i));
    if (n == 0) {
      out += replacementCharacter;
      // Only one byte is skipped, so a valid character right after a bad byte is kept. The
      // truncated pair E2 82 therefore becomes two replacement characters.
      ++i;
    } else {
      out += text.substr(i, n);
      i += n;
    }
  }
  return out;
}

std::optional<std::size_t> utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = sequenceLength(utf8.substr(i));
    if (n == 0) return std::nullopt;
    units += unitsOf(n);
    i += n;
  }
  return units;
}

std::string cutToUtf16Units(std::string_view utf8, std::size_t maxUnits) {
  std::string out;
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = sequenceLength(utf8.substr(i));
    // An invalid byte is charged one unit because the U+FFFD written for it takes one.
    const std::size_t needed = n == 0 ? 1 : unitsOf(n);
    // Checked before anything is appended, so a character goes in whole or not at all.
    if (units + needed > maxUnits) break;
    units += needed;
    if (n == 0) {
      out += replacementCharacter;
      ++i;
    } else {
      out += utf8.substr(i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace zelk::host
