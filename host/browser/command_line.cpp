/*
 * Turns the program's arguments into a CommandLine, or into a message about the first argument it
 * cannot accept. parseCommandLine walks the list once and hands each --listen value to
 * parseListen, which changes the result only after both host and port have passed, so a later
 * --listen replaces an earlier one.
 */
#include "host/browser/command_line.h"

#include <charconv>

namespace zelk::host::browser {
namespace {

// Only the loopback names the server answers to: the page's address and its Host header
// must agree with what the server accepts.
bool parseListen(const std::string& value, CommandLine& out) {
  auto colon = value.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = value.substr(0, colon);
  std::string port = value.substr(colon + 1);
  if (host != "127.0.0.1" && host != "localhost") return false;
  unsigned number = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // from_chars stops at the first non-digit, so the end check refuses "80x"; 70000 parses but
  // fails the range check, which keeps the cast below from wrapping.
  if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || number > 65535) {
    return false;
  }
  out.address = "127.0.0.1";
  out.port = static_cast<std::uint16_t>(number);
  return true;
}

}  // namespace

std::variant<CommandLine, CommandLineError> parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--no-open") {
      line.openBrowser = false;
    } else if (arg == "--listen" || arg.starts_with("--listen=")) {
      std::string value;
      if (arg == "--listen") {
        if (i + 1 == args.size()) return CommandLineError{"--listen needs 127.0.0.1:PORT"};
        // Steps past the value, or the loop would take it for an argument.
        value = args[++i];
      } else {
        value = arg.substr(9);
      }
      if (!parseListen(value, line)) {
        return CommandLineError{
            "--listen takes a loopback address, 127.0.0.1:PORT (PORT 0 picks a free one), not " +
            value};
      }
    } else {
      return CommandLineError{"unknown argument " + arg};
    }
  }
  return line;
}

}  // namespace zelk::host::browser
