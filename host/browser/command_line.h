/*
 * Holds the outcome of argument parsing as either the settings to run with or the message that
 * explains the refusal, never both at once.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zelk::host::browser {

// zelk-web [--listen 127.0.0.1:PORT] [--no-open]
struct CommandLine {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
  bool openBrowser = true;
};

struct CommandLineError {
  std::string message;
};

std::variant<CommandLine, CommandLineError> parseCommandLine(const std::vector<std::string>& args);

}  // namespace zelk::host::browser
