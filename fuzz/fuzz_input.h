#pragma once
// The input of a target that serves several decoders: its first line says which one and how
// (for example "today 200"), the rest is the text that decoder reads. Seeds stay plain text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace zelk::fuzz {

struct FuzzInput {
  std::string_view head;  // the first line, without its line feed
  std::string_view body;  // everything after it; empty when there is no line feed
};

inline FuzzInput splitInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto end = text.find('\n');
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), text.substr(end + 1)};
}

// The head's first word and what follows it.
inline FuzzInput splitWord(std::string_view head) {
  auto end = head.find(' ');
  if (end == std::string_view::npos) return {head, {}};
  return {head.substr(0, end), head.substr(end + 1)};
}

// A property every input must keep; a broken one stops the run as a crash would.
inline void expect(bool holds) {
  if (!holds) std::abort();
}

}  // namespace zelk::fuzz
