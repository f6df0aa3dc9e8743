#pragma once
// ASCII case folding for the parts of HTTP that ignore case: header names, schemes, hosts.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace zelk::client {

inline std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace zelk::client
