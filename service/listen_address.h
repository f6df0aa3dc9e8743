#pragma once
// "HOST:PORT" as given on the command line; the host is an IP address or "localhost".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::service {

struct ListenAddress {
  std::string host;  // an IP address literal, without brackets
  std::uint16_t port = 0;
  bool loopback = false;
};

// nullopt for anything that is not an address and a port 0..65535.
std::optional<ListenAddress> parseListenAddress(const std::string& text);

// Whether a request's Host header ("name", "name:port", "[v6]:port") names this listener:
// "localhost", a loopback address, or the address it listens on (any address literal when it
// listens on all of them). Another name is refused even when it leads here: a page whose
// name was rebound to this machine must not reach the service under its own origin.
bool isOwnHost(std::string_view header, const ListenAddress& listening);

}  // namespace zelk::service
