/*
 * Picks a Content-Type from a fixed table by the path's extension, ignoring ASCII case, and falls
 * back to a generic binary type.
 */
#include "host/common/content_type.h"

#include <array>
#include <utility>

namespace zelk::host {

std::string_view contentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // The last dot must follow the last slash; in "/v1.2/readme" it belongs to a folder, so the
  // fallback applies.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    auto extension = path.substr(dot);
    for (const auto& [known, type] : types) {
      // Equal lengths keep the index inside both texts and stop ".woff" from matching ".woff2".
      if (extension.size() != known.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < known.size() && same; ++i) {
        char c = extension[i];
        // Folds A to Z by hand, independent of locale: ".HTML" matches ".html".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        same = c == known[i];
      }
      if (same) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace zelk::host
