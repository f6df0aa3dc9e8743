/*
 * Finds a header's first value by comparing names exactly, in list order.
 */
#include "client/transport.h"

namespace zelk::client {

std::string_view headerValue(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return {};
}

}  // namespace zelk::client
