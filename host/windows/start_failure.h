#pragma once

// Telling the person that the program could not start, and why. The line on standard error
// ("error while running Zelk: ...", DesktopProgram::reportFailure) is for developers and
// reaches nobody when the program was started by hand; the person sees the same words in a
// message box, which this waits for, and a console the program was typed in gets the line.

#include <string>

namespace zelk::host::windows {

// `description`: what failed, in words a person understands (runtime_failure.h for the web
// view's runtime; system_error.h writes error codes as 0x80070005). Fits
// DesktopProgram::Options::showFailure.
void showStartFailure(const std::string& description);

}  // namespace zelk::host::windows
