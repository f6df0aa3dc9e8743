#include "host/common/openable_address.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace zelk::host {

bool isOpenableAddress(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  // The cast keeps bytes above 127 from reaching tolower as negative values, which would be
  // undefined.
  for (char c : url.substr(0, colon))
    scheme +=
        static_cast<char>(std::tolower(static_cast<unsigned char>(c)));  // schemes ignore case
  constexpr std::array<std::string_view, 4> allowed{"http", "https", "mailto", "tel"};
  return std::find(allowed.begin(), allowed.end(), scheme) != allowed.end();
}

}  // namespace zelk::host
