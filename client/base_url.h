#pragma once
// Which service addresses the client accepts. Tokens never cross the network in the clear, so
// plain http is accepted only to this machine's loopback addresses (the local service).

#include <string>
#include <string_view>

namespace zelk::client {

// "localhost", 127.0.0.0/8 and ::1 (with or without brackets).
bool isLoopbackHost(std::string_view host);

// The address with every trailing "/" removed. Throws std::invalid_argument for anything but
// an https address or an http address of a loopback host.
std::string checkedBaseUrl(std::string_view url);

}  // namespace zelk::client
