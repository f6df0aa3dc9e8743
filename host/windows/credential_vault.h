#pragma once

// The token vault in the Windows Credential Manager: one generic credential
// "session.com.ovk.zelk" for user "session", whose blob is the token text as UTF-16LE
// without a terminating zero. Nothing is cached between calls, and every buffer that held
// the secret is wiped before it is released.

#include <optional>
#include <string>
#include <string_view>

#include "host/common/outcome.h"

namespace zelk::host::windows {

inline constexpr std::wstring_view credentialTarget = L"session.com.ovk.zelk";
inline constexpr std::wstring_view credentialUser = L"session";

// Nothing stored reads as nullopt. A blob of odd length or with an unpaired surrogate is
// "data not valid".
Outcome<std::optional<std::string>> readCredentialToken();
// The whole limit check happens here too (vault_limit.h): a refused text writes nothing.
Outcome<> writeCredentialToken(std::string_view token);
// Deleting nothing succeeds.
Outcome<> deleteCredentialToken();

}  // namespace zelk::host::windows
