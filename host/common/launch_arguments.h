#pragma once

// The one command-line argument the program reads: "--autostarted", which the launch-at-login
// entry passes. Any other argument is ignored.

#include <span>
#include <string>
#include <string_view>

namespace zelk::host {

inline constexpr std::string_view autostartedArgument = "--autostarted";

// Exact and case-sensitive: "--AUTOSTARTED" or "--autostarted=1" are not it, and neither is
// an argument whose bytes are not valid UTF-8.
inline bool isAutostartedArgument(std::string_view argument) {
  return argument == autostartedArgument;
}

// The answer to was_autostarted: whether any argument (the program path included) is it.
bool wasAutostarted(std::span<const std::string> arguments);

}  // namespace zelk::host
