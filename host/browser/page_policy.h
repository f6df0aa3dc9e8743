#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::host::browser {

// The policy the face serves the page under: it may connect to its own socket, under either
// loopback name, and to the service address in use (none when `serviceUrl` is empty), and
// nowhere else.
std::string pagePolicy(std::uint16_t port, std::string_view serviceUrl);

// "scheme://host[:port]" of an http or https address, in lower case; none for any other
// address, or one whose host holds characters no host name has, so that nothing taken from
// the address can add a source or a directive to a policy.
std::optional<std::string> originOf(std::string_view url);

}  // namespace zelk::host::browser
