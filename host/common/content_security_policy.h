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

// The same policy with nothing in connect-src beside 'self' but `sources`, for a face that
// knows every address its page may reach.
std::string contentSecurityPolicyConnectingTo(const std::vector<std::string>& sources);

}  // namespace zelk::host
