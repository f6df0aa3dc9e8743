/*
 * Takes the first meaningful line of a small text file as the service address and keeps the file's
 * path beside it, so that a later check can name the source of a bad value.
 */
#include "host/common/deployed_service_address.h"

#include <fstream>
#include <stdexcept>

#include "client/base_url.h"

namespace zelk::host {

std::optional<DeployedServiceAddress> readServiceAddressFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  constexpr const char* blanks = " \t\r\n\f\v";
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t last = line.find_last_not_of(blanks);
    // For " x \r", first and last are both 1, which leaves "x"; the binary read keeps that "\r".
    return DeployedServiceAddress{line.substr(first, last - first + 1), file.string()};
  }
  return std::nullopt;
}

std::string checkedDeployedAddress(const DeployedServiceAddress& address) {
  try {
    return client::checkedBaseUrl(address.url);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(std::string(e.what()) + " It was set in " + address.origin + ".");
  }
}

}  // namespace zelk::host
