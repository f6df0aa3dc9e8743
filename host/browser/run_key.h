#pragma once

#include <string>

namespace zelk::host::browser {

// A fresh random key for this run: 128 bits from the operating system's CSPRNG, as 32
// lower-case hex digits. Throws std::system_error when no randomness can be had.
std::string makeRunKey();

}  // namespace zelk::host::browser
