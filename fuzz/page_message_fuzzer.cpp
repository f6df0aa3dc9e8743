// What a page sends over the page link (the browser face takes it from any WebSocket frame).
#include <cstdint>
#include <string_view>

#include "ui/page_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelk::ui::parsePageMessage(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
