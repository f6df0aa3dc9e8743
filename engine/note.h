#pragma once
// The one trace of a failure the program decides to swallow (a refused host call, a store
// that could not be read, a page message that made no sense). The program keeps no log, so
// nothing is written unless ZELK_DEBUG=1 is set in its environment; then each note is one
// line on standard error, "zelk: <what>: <why>", so that "the window never appears" can be
// followed on a user's machine.

#include <exception>
#include <string_view>

namespace zelk::engine {

void note(std::string_view what, std::string_view why);
// The description of the exception being handled ("unknown failure" for a non-standard one);
// call it only inside a catch block.
void noteCurrent(std::string_view what);

// Whether notes are written; read once from ZELK_DEBUG.
bool notesEnabled();

}  // namespace zelk::engine
