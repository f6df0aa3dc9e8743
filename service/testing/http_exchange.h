#pragma once
// One HTTP/1.1 exchange with a loopback port, for the service fixture and its broker.

#include <cstdint>
#include <map>
#include <string>

#include "service/testing/service_process.h"

namespace zelk::service::testing {

// Throws std::runtime_error when no answer arrives within `timeoutMs`.
HttpReply exchange(std::uint16_t port, const std::string& method, const std::string& target,
                   const std::string& body, const std::map<std::string, std::string>& headers,
                   int timeoutMs);

}  // namespace zelk::service::testing
