/*
 * Converts between UTF-8 and UTF-16 with the Win32 converters, each called twice: once to measure
 * and once to fill a string of that size. The strict fromWide checks the text and then uses the
 * lenient conversion, while toWideLenient repairs the text and then uses the strict one.
 */
#include "host/windows/wide_text.h"

#include <windows.h>

#include "host/common/utf16_text.h"

namespace zelk::host::windows {
namespace {

int narrowLength(std::string_view text) {
  return static_cast<int>(text.size());
}

}  // namespace

std::optional<std::wstring> toWide(std::string_view utf8) {
  // The converter treats a length of zero as an error, so empty text is answered here and not
  // mistaken for ill-formed input.
  if (utf8.empty()) return std::wstring();
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        narrowLength(utf8), nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), narrowLength(utf8), wide.data(),
                      units);
  return wide;
}

std::optional<std::string> fromWide(std::wstring_view wide) {
  // Checked by hand: not every system's converter refuses a lone surrogate.
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t unit = wide[i];
    // A high surrogate must be followed by a low one, and both are stepped over: D83D DE00 passes,
    // while D83D at the end or DE00 alone gives nullopt.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return fromWideLenient(wide);
}

std::wstring toWideLenient(std::string_view utf8) {
  const std::string repaired = sanitizedUtf8(utf8);
  return toWide(repaired).value_or(std::wstring());
}

std::string fromWideLenient(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int length = static_cast<int>(wide.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace zelk::host::windows
