#include "host/common/hidden_grace.h"

#include <charconv>
#include <cstdlib>

namespace zelk::host {

std::chrono::milliseconds hiddenGraceFrom(std::optional<std::string_view> setting) {
  if (!setting || setting->empty()) return standardHiddenGrace;
  long long ms = -1;
  const char* end = setting->data() + setting->size();
  const auto [stop, error] = std::from_chars(setting->data(), end, ms);
  if (error != std::errc() || stop != end || ms < 0) return standardHiddenGrace;
  return std::chrono::milliseconds(ms);
}

std::chrono::milliseconds hiddenGrace() {
  const char* setting = std::getenv("ZELK_HIDDEN_GRACE_MS");
  return hiddenGraceFrom(setting ? std::optional<std::string_view>(setting) : std::nullopt);
}

}  // namespace zelk::host
