#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelk::host {

// One file of the page as the program carries it: Brotli-compressed, with the size it
// has once decompressed.
struct BuiltinFile {
  std::string_view path;  // begins with "/", e.g. "/index.html"
  std::span<const unsigned char> brotli;
  std::size_t size;
};

// The page's files built into this program. Defined by the generated table (library
// zelk_builtin_files), not by zelk_host_common.
std::span<const BuiltinFile> builtinFiles();

// The table path a request target asks for: query and fragment dropped, the bare root
// meaning the entry page.
std::string_view builtinPathFor(std::string_view target);

const BuiltinFile* findBuiltinFile(std::span<const BuiltinFile> table, std::string_view path);

// The decompressed bytes, or nothing when the stored bytes are damaged or do not come to
// the recorded size.
std::optional<std::string> decodeBuiltinFile(const BuiltinFile& file);

}  // namespace zelk::host
