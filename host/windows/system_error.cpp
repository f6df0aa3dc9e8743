#include "host/windows/system_error.h"

#include <cstdio>

#include "host/windows/wide_text.h"

namespace zelk::host::windows {

std::string describeError(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer) {
    text = fromWideLenient(std::wstring_view(buffer, length));
    LocalFree(buffer);
    // The system's messages end with a line break; a rejection is one line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
  }
  // An HRESULT reads the way Microsoft's pages and forums write it: 0x80070005.
  char number[32];
  std::snprintf(number, sizeof number, (code & 0x8000'0000u) ? "(0x%08lX)" : "(error %lu)",
                static_cast<unsigned long>(code));
  text.append(text.empty() ? "system error " : " ").append(number);
  return text;
}

std::string describeResult(HRESULT result) {
  return describeError(static_cast<DWORD>(result));
}

std::string describeLastError(std::string_view what) {
  const DWORD code = GetLastError();
  return std::string(what) + ": " + describeError(code);
}

}  // namespace zelk::host::windows
