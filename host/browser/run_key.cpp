/*
 * Fills a byte array from the kernel and turns it into text, two hex digits for each byte.
 */
#include "host/browser/run_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace zelk::host::browser {

std::string makeRunKey() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      // An interrupted call has delivered nothing, so it is tried again.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    // High half first: 0x3f becomes "3f".
    key += digits[b >> 4];
    key += digits[b & 0xf];
  }
  return key;
}

}  // namespace zelk::host::browser
