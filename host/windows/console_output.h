#pragma once

// Text for whoever started the program from a console. A GUI program has no console of its
// own: its standard error goes to a file or pipe when one was given, otherwise the text goes
// to the console of the program it was typed in, if there is one.

#include <string_view>

namespace zelk::host::windows {

void writeToConsole(std::string_view text);

// Whether the process has a standard error to write to (a file or pipe it was given).
bool hasStandardError();

}  // namespace zelk::host::windows
