#pragma once

// The tracking service's address as whoever deploys Zelk sets it once for the organisation,
// in place of the build's default: on Windows the installer's per-user value or a machine-wide
// policy (host/windows/service_address.h), on Linux a system-wide file.

#include <filesystem>
#include <optional>
#include <string>

namespace zelk::host {

struct DeployedServiceAddress {
  std::string url;
  std::string origin;  // where it was set, for the person who must mend a wrong one
};

inline constexpr char systemServiceAddressFile[] = "/etc/zelk/service-url";

// The address in `file`: its first line that is neither empty nor a comment ("#"), without
// the blanks around it; nullopt when the file is absent or holds no such line.
std::optional<DeployedServiceAddress> readServiceAddressFile(
    const std::filesystem::path& file = systemServiceAddressFile);

// The address checked like every service address (https, or plain http to this machine only)
// and without a trailing "/"; std::runtime_error naming where it was set otherwise.
std::string checkedDeployedAddress(const DeployedServiceAddress& address);

}  // namespace zelk::host
