/*
 * Writes the text's bytes unchanged to standard error if the process has one; otherwise borrows
 * the parent's console for a single write as wide text, then detaches.
 */
#include "host/windows/console_output.h"

#include <windows.h>

#include <string>

#include "host/windows/wide_text.h"

namespace zelk::host::windows {

bool hasStandardError() {
  const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  // A program without a console can have a null handle here; the type check also rules out one
  // that leads nowhere.
  return standardError && standardError != INVALID_HANDLE_VALUE &&
         GetFileType(standardError) != FILE_TYPE_UNKNOWN;
}

void writeToConsole(std::string_view text) {
  DWORD written = 0;
  if (hasStandardError()) {
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
    return;
  }
  // Fails when the parent has no console; the text is then dropped.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (console != INVALID_HANDLE_VALUE) {
    // The console's prompt came back when the program started: begin on a line of its own.
    const std::wstring wide = L"\r\n" + toWideLenient(text);
    WriteConsoleW(console, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
    CloseHandle(console);
  }
  FreeConsole();
}

}  // namespace zelk::host::windows
