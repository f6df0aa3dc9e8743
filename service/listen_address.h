#pragma once
// "HOST:PORT" as given on the command line; the host is an IP address or "localhost".
#include <cstdint>
#include <optional>
#include <string>

namespace zelk::service {

struct ListenAddress {
  std::string host;  // an IP address literal, without brackets
  std::uint16_t port = 0;
  bool loopback = false;
};

// nullopt for anything that is not an address and a port 0..65535.
std::optional<ListenAddress> parseListenAddress(const std::string& text);

}  // namespace zelk::service
