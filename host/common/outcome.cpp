#include "host/common/outcome.h"

#include "host/common/utf16_text.h"

namespace zelk::host {

std::string oneLine(std::string_view text) {
  std::string line = sanitizedUtf8(text);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

}  // namespace zelk::host
