#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::host::browser {

// The path of the page link's WebSocket.
inline constexpr std::string_view pageSocketPath = "/ws";

// Names this server: "127.0.0.1:PORT" or "localhost:PORT". Refusing every other Host keeps
// pages of other sites from reaching the server through a rebound DNS name.
bool hostAllowed(std::string_view host, std::uint16_t port);

// The page's own origin for an allowed Host: "http://" followed by that Host.
bool originAllowed(std::string_view origin, std::string_view host);

// The request target asks for the page link's socket.
bool socketPathRequested(std::string_view target);

// The value of the one `k` parameter in the target's query; none when there is no `k`, or
// more than one.
std::optional<std::string_view> keyParameter(std::string_view target);

// The page link's WebSocket subprotocol, the one the face answers with. Beside it the page
// offers "zelk-pass." and the run's pass: a header the browser sends only where the page
// itself connects, unlike a cookie, which goes to every port of the host.
inline constexpr std::string_view pageProtocol = "zelk";
inline constexpr std::string_view passProtocolPrefix = "zelk-pass.";

// The Sec-WebSocket-Protocol header (names joined by ",") offers the page link's protocol
// and the pass, the pass compared in constant time.
bool passOffered(std::string_view protocols, std::string_view pass);

// Equal texts, compared in a time that does not tell how much of a guess was right.
bool sameSecret(std::string_view given, std::string_view secret);

}  // namespace zelk::host::browser
