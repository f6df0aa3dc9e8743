// Run twice by ctest: with ZELK_DEBUG=1 a note is one line on standard error, without it the
// program writes nothing.
#include "engine/note.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace zelk::engine {
namespace {

TEST(Note, OneLineWithDebugOnNothingOtherwise) {
  const char* debug = std::getenv("ZELK_DEBUG");
  const bool on = debug && std::string(debug) == "1";
  EXPECT_EQ(notesEnabled(), on);
  ::testing::internal::CaptureStderr();
  note("showing the window", "no monitor\n");
  try {
    throw std::runtime_error("the keyring is locked");
  } catch (...) {
    noteCurrent("reading the sign-in");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            on ? "zelk: showing the window: no monitor\n\n"
                 "zelk: reading the sign-in: the keyring is locked\n"
               : "");
}

}  // namespace
}  // namespace zelk::engine
