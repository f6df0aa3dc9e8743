#pragma once

#include <cstdint>
#include <string_view>

namespace zelk::host::browser {

// The path of the page link's WebSocket.
inline constexpr std::string_view pageSocketPath = "/ws";

// Names this server: "127.0.0.1:PORT" or "localhost:PORT". Refusing every other Host keeps
// pages of other sites from reaching the server through a rebound DNS name.
bool hostAllowed(std::string_view host, std::uint16_t port);

// The page's own origin for an allowed Host: "http://" followed by that Host.
bool originAllowed(std::string_view origin, std::string_view host);

// The request target asks for the page link's socket and carries exactly one `k`
// parameter equal to the run's key (compared in constant time).
bool socketTargetAllowed(std::string_view target, std::string_view key);

}  // namespace zelk::host::browser
