#pragma once

// The addresses the host hands to the desktop's default handler, for the interface's own
// requests and for link clicks alike: http, https, mailto and tel. Anything else (file:,
// javascript:, a custom scheme that would start another program) is refused.

#include <string_view>

namespace zelk::host {

bool isOpenableAddress(std::string_view url);

}  // namespace zelk::host
