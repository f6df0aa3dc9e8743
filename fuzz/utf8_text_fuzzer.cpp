// Text from outside that the hosts pass on to the system (arguments, system descriptions,
// labels and rejection texts): repaired to valid UTF-8, and cut to a count of UTF-16 units
// without splitting a character. Input: the unit limit in the first byte, the text after it.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "host/common/utf16_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelk::host;
  using zelk::fuzz::expect;
  if (size == 0) return 0;
  const std::size_t limit = data[0];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto repaired = sanitizedUtf8(text);
  expect(isValidUtf8(repaired));
  expect(isValidUtf8(text) == (repaired == text));
  expect(utf16Length(text).has_value() == isValidUtf8(text));

  auto cut = cutToUtf16Units(text, limit);
  expect(isValidUtf8(cut));
  expect(*utf16Length(cut) <= limit);
  expect(repaired.compare(0, cut.size(), cut) == 0);  // a leading part of the repaired text
  return 0;
}
