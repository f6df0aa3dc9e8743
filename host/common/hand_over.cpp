/*
 * Packs a working directory and arguments into one byte string and takes it apart again. The
 * message identifier selects the separator, and both forms share one splitter that also sanitises
 * the parts.
 */
#include "host/common/hand_over.h"

#include "host/common/utf16_text.h"

namespace zelk::host {
namespace {

// Returns at least one part, even for empty data, which decodeHandOver relies on when it takes the
// front.
std::vector<std::string> split(std::string_view data, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    const auto at = data.find(separator);
    parts.push_back(sanitizedUtf8(data.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    data.remove_prefix(at + 1);
  }
}

}  // namespace

std::string encodeHandOver(const HandOver& handOver) {
  std::string data = handOver.workingDirectory;
  for (const auto& argument : handOver.arguments) {
    data += '\0';
    data += argument;
  }
  return data;
}

std::optional<HandOver> decodeHandOver(std::uint32_t messageId, std::string_view data) {
  std::vector<std::string> parts;
  if (messageId == handOverMessageId) {
    parts = split(data, '\0');
  } else if (messageId == legacyHandOverMessageId) {
    // Cut at the first NUL before splitting: "/tmp|zelk|-x" gives directory "/tmp" and two
    // arguments.
    parts = split(data.substr(0, data.find('\0')), '|');
  } else {
    return std::nullopt;
  }
  HandOver handOver{std::move(parts.front()), {}};
  handOver.arguments.assign(std::make_move_iterator(parts.begin() + 1),
                            std::make_move_iterator(parts.end()));
  return handOver;
}

}  // namespace zelk::host
