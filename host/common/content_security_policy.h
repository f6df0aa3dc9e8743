#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelk::host {

// The policy every page of the interface is served under; no other page may frame it.
// `channelOrigins` are the origins of the face's own line to the page (a desktop host's private
// scheme and its loopback form; the browser face's WebSocket origins); they join 'self' in
// connect-src.
std::string contentSecurityPolicy(const std::vector<std::string>& channelOrigins);

}  // namespace zelk::host
