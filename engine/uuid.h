#pragma once
// The identifier seam: random version-4 UUIDs in canonical lower-case text
// ("8-4-4-4-12" hexadecimal groups).

#include <functional>
#include <string>
#include <string_view>

namespace zelk::engine {

using UuidMaker = std::function<std::string()>;

std::string randomUuid();
inline UuidMaker randomUuidMaker() {
  return randomUuid;
}

// Whether `text` is a UUID as the service reads one: 32 hexadecimal digits in 8-4-4-4-12
// groups, any version, either case.
bool isUuid(std::string_view text);

}  // namespace zelk::engine
