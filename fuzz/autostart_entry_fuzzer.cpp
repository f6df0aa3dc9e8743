// An autostart entry found on disk (ours, edited by the user or a desktop, or a system-wide
// one), read as the desktop reads it.
#include <cstdint>
#include <string_view>

#include "host/linux/autostart_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelk::host::entryIsEnabled(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
