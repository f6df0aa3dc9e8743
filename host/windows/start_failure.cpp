#include "host/windows/start_failure.h"

#include <windows.h>

#include "host/windows/console_output.h"
#include "host/windows/wide_text.h"

namespace zelk::host::windows {

void showStartFailure(const std::string& description) {
  const std::string line = "error while running Zelk: " + description;
  // Standard error has the line already when there is one.
  if (!hasStandardError()) writeToConsole(line + "\n");
  // On top and in front: no window of the program is there to raise it.
  MessageBoxW(nullptr, toWideLenient(line).c_str(), L"Zelk",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace zelk::host::windows
