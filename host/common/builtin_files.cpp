/*
 * Turns a request target into a table path, looks that path up and unpacks the entry found. The
 * lookup compares whole paths exactly, so a target has to go through builtinPathFor first.
 */
#include "host/common/builtin_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

namespace zelk::host {

std::string_view builtinPathFor(std::string_view target) {
  // With neither mark present the count is npos and the whole target stays; "/?a=1" becomes "/".
  target = target.substr(0, target.find_first_of("?#"));
  if (target.empty() || target == "/") return "/index.html";
  return target;
}

const BuiltinFile* findBuiltinFile(std::span<const BuiltinFile> table, std::string_view path) {
  auto found = std::ranges::find(table, path, &BuiltinFile::path);
  return found == table.end() ? nullptr : &*found;
}

std::optional<std::string> decodeBuiltinFile(const BuiltinFile& file) {
  // One byte of room beyond the recorded size tells a longer stream from an exact one.
  std::string out(file.size + 1, '\0');
  // Goes in as the room available and comes back as the bytes written.
  std::size_t decodedSize = out.size();
  auto result = BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &decodedSize,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != file.size) return std::nullopt;
  out.resize(decodedSize);
  return out;
}

}  // namespace zelk::host
