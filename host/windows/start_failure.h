#pragma once

// Telling the person that the program could not start, and why. The program has no console,
// so the line on standard error ("error while running Zelk: ...") is for developers; the
// person sees the same words in a message box, which this waits for.

#include <string>

namespace zelk::host::windows {

// `description`: what failed, in words a person understands (runtime_failure.h for the web
// view's runtime; system_error.h writes error codes as 0x80070005).
void showStartFailure(const std::string& description);

}  // namespace zelk::host::windows
