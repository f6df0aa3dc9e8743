#pragma once
// The identifier seam: random version-4 UUIDs in canonical lower-case text
// ("8-4-4-4-12" hexadecimal groups).

#include <functional>
#include <string>

namespace zelk::engine {

using UuidMaker = std::function<std::string()>;

std::string randomUuid();
inline UuidMaker randomUuidMaker() {
  return randomUuid;
}

}  // namespace zelk::engine
