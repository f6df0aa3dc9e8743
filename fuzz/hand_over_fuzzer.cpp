// The hand-over payload a later copy of the program sends the running one, in either form
// and under any identifier: decoded to valid UTF-8, and the current form encodes back to
// what it decoded.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "host/common/hand_over.h"
#include "host/common/utf16_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelk::host;
  using zelk::fuzz::expect;
  if (size == 0) return 0;
  // The first byte picks the identifier: the current one, the older one, or another.
  const std::uint32_t ids[] = {handOverMessageId, legacyHandOverMessageId, 7};
  const std::uint32_t id = ids[data[0] % 3];
  std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto handOver = decodeHandOver(id, payload);
  expect(handOver.has_value() == (id != 7));
  if (!handOver) return 0;
  expect(isValidUtf8(handOver->workingDirectory));
  for (const auto& argument : handOver->arguments) expect(isValidUtf8(argument));
  if (id == handOverMessageId) expect(decodeHandOver(id, encodeHandOver(*handOver)) == handOver);
  return 0;
}
