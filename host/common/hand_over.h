#pragma once

// The message a later copy of the program sends the running one before it exits: its
// working directory and its command line. The running copy only shows its window; the
// contents are decoded for completeness and never acted on.
//
// Current form (identifier 1543): the working directory, then for each argument (the
// program path included) a NUL byte and the argument, all UTF-8.
// Older form (identifier 1542): the same parts joined by "|", the data ending at its first
// NUL byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::host {

inline constexpr std::uint32_t handOverMessageId = 1543;
inline constexpr std::uint32_t legacyHandOverMessageId = 1542;

struct HandOver {
  std::string workingDirectory;
  std::vector<std::string> arguments;  // the program path first

  bool operator==(const HandOver&) const = default;
};

// The bytes of the current form.
std::string encodeHandOver(const HandOver& handOver);

// The hand-over carried by a message with this identifier; nullopt for any other
// identifier (such messages are ignored). Bytes that are not valid UTF-8 come out as U+FFFD.
std::optional<HandOver> decodeHandOver(std::uint32_t messageId, std::string_view data);

}  // namespace zelk::host
