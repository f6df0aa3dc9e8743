#pragma once

// The organisation's service address as deployed on Windows: the installer writes it per user
// (setup.exe /SERVICEURL=https://...), and an administrator may fix it for the whole machine
// with a policy, which then wins. Both are the text value "ServiceUrl"; without either the
// build's default holds.

#include <optional>

#include "host/common/deployed_service_address.h"

namespace zelk::host::windows {

inline constexpr wchar_t serviceAddressPolicyKey[] = L"Software\\Policies\\OVK\\Zelk";  // HKLM
inline constexpr wchar_t serviceAddressUserKey[] = L"Software\\OVK\\Zelk";              // HKCU
inline constexpr wchar_t serviceAddressValue[] = L"ServiceUrl";

// The policy's address when set, else the user's; not checked yet (checkedDeployedAddress).
std::optional<DeployedServiceAddress> deployedServiceAddress();

}  // namespace zelk::host::windows
