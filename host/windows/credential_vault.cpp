/*
 * Keeps one token in the Windows credential store as a generic credential under a fixed target
 * name. The token is UTF-8 for callers and UTF-16, low byte first, in the store, so reading and
 * writing convert in opposite directions. A missing credential is not a failure: reading gives an
 * empty optional and deleting succeeds. The UTF-16 copies made on the way are zeroed after use.
 */
#include "host/windows/credential_vault.h"

#include <windows.h>

#include <wincred.h>

#include <vector>

#include "host/common/app_identity.h"
#include "host/common/vault_limit.h"
#include "host/windows/system_error.h"
#include "host/windows/wide_text.h"

namespace zelk::host::windows {
namespace {

// Zeros that the compiler may not drop as a dead store.
void wipe(void* data, std::size_t size) {
  // Empty buffers may have a null data pointer, so they are skipped.
  if (data && size) SecureZeroMemory(data, size);
}

Rejection storeFailure(std::string_view operation, DWORD code) {
  if (code == ERROR_NO_SUCH_LOGON_SESSION)
    return {"credential store not accessible: no credential store for this logon (error 1312)"};
  return {"credential store failure while " + std::string(operation) + ": " + describeError(code)};
}

const Rejection dataNotValid{"credential data not valid: the stored token is not UTF-16 text"};

}  // namespace

Outcome<std::optional<std::string>> readCredentialToken() {
  PCREDENTIALW record = nullptr;
  if (!CredReadW(credentialTarget.data(), CRED_TYPE_GENERIC, 0, &record)) {
    // Read at once, before another API call can replace it.
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>();
    return storeFailure("reading", code);
  }
  const DWORD size = record->CredentialBlobSize;
  BYTE* blob = record->CredentialBlob;
  std::optional<std::string> text;
  // An odd byte count cannot be whole UTF-16 units, so text stays empty and ends as dataNotValid.
  if (size % 2 == 0) {
    std::wstring wide(size / 2, L'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<wchar_t>(blob[2 * i] | (blob[2 * i + 1] << 8));
    text = fromWide(wide);
    wipe(wide.data(), wide.size() * sizeof(wchar_t));
  }
  // The blob lies in memory that CredFree releases, so it is zeroed first.
  wipe(blob, size);
  CredFree(record);
  if (!text) return dataNotValid;
  return std::optional<std::string>(std::move(*text));
}

Outcome<> writeCredentialToken(std::string_view token) {
  if (auto refused = vaultLimitRejection(token)) return Rejection{*refused};
  std::optional<std::wstring> wide = toWide(token);
  if (!wide) return dataNotValid;
  std::vector<BYTE> bytes(wide->size() * 2);
  for (std::size_t i = 0; i < wide->size(); ++i) {
    // The unit 0x20AC is stored as AC 20, which the reader joins again as 0xAC | 0x20 << 8.
    const auto unit = static_cast<std::uint16_t>((*wide)[i]);
    bytes[2 * i] = static_cast<BYTE>(unit & 0xFF);
    bytes[2 * i + 1] = static_cast<BYTE>(unit >> 8);
  }
  std::wstring comment = L"Zelk desktop host " + toWideLenient(appIdentity.version);
  // CREDENTIALW takes non-const pointers, so these strings are local copies that must live until
  // CredWriteW returns.
  std::wstring target(credentialTarget);
  std::wstring user(credentialUser);
  std::wstring alias;

  CREDENTIALW credential{};
  credential.Flags = 0;
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.Comment = comment.data();
  credential.CredentialBlobSize = static_cast<DWORD>(bytes.size());
  credential.CredentialBlob = bytes.empty() ? nullptr : bytes.data();
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  credential.AttributeCount = 0;
  credential.Attributes = nullptr;
  credential.TargetAlias = alias.data();
  credential.UserName = user.data();
  // Replaces a credential that already has this target and type.
  const BOOL written = CredWriteW(&credential, 0);
  // Saved before the wiping below, which runs whether or not the write worked.
  const DWORD code = written ? 0 : GetLastError();

  wipe(bytes.data(), bytes.size());
  wipe(wide->data(), wide->size() * sizeof(wchar_t));
  if (!written) return storeFailure("writing", code);
  return done();
}

Outcome<> deleteCredentialToken() {
  if (CredDeleteW(credentialTarget.data(), CRED_TYPE_GENERIC, 0)) return done();
  const DWORD code = GetLastError();
  if (code == ERROR_NOT_FOUND) return done();
  return storeFailure("deleting", code);
}

}  // namespace zelk::host::windows
