/*
 * Switches starting at login on and off by writing, deleting and reading registry values through
 * the Registry it was given. Enabling tries the machine root and turns to the user root only when
 * access is denied, while disabling and reading work through both. Launch at login counts as on
 * when a text Run value exists under either root and no approval marker under either root vetoes
 * it.
 */
#include "host/windows/launch_at_login.h"

#include <algorithm>

#include "host/common/launch_arguments.h"
#include "host/windows/system_error.h"
#include "host/windows/wide_text.h"

namespace zelk::host::windows {
namespace {

// What enable writes: "approved" to Task Manager (the first byte 2, the rest zero).
const std::vector<BYTE> approvedMarker = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

bool isMissing(LONG status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

std::string rootName(RegistryRoot root) {
  return root == RegistryRoot::localMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

Rejection registryFailure(std::string_view what, RegistryRoot root, LONG status) {
  return {std::string(what) + " under " + rootName(root) + ": " +
          describeError(static_cast<DWORD>(status))};
}

// REG_SZ data has to include its terminating zero, hence size() + 1: a text of 4 characters gives
// (4 + 1) * 2 = 10 bytes.
std::vector<BYTE> stringData(const std::wstring& text) {
  const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

}  // namespace

std::wstring LaunchAtLogin::command() const {
  // The quotes keep a path with spaces together as one argument.
  return L"\"" + executablePath_ + L"\" " + toWideLenient(autostartedArgument);
}

LONG LaunchAtLogin::registerUnder(RegistryRoot root) {
  LONG status = registry_.setValue(root, runKey, runValueName, REG_SZ, stringData(command()), true);
  if (status != ERROR_SUCCESS) return status;
  // The marker only where Windows already keeps one: its absence means approved.
  status = registry_.setValue(root, approvalKey, runValueName, REG_BINARY, approvedMarker, false);
  // The marker is written without creating its key, so a missing key comes back as not found; the
  // Run value is already in place and that counts as success.
  return isMissing(status) ? ERROR_SUCCESS : status;
}

Outcome<> LaunchAtLogin::enable() {
  LONG status = registerUnder(RegistryRoot::localMachine);
  if (status == ERROR_SUCCESS) return done();
  // Only a denied access leads on to the user root; another error is reported at once.
  if (status != ERROR_ACCESS_DENIED)
    return registryFailure("enabling launch at login", RegistryRoot::localMachine, status);
  status = registerUnder(RegistryRoot::currentUser);
  if (status == ERROR_SUCCESS) return done();
  return registryFailure("enabling launch at login", RegistryRoot::currentUser, status);
}

Outcome<> LaunchAtLogin::disable() {
  for (RegistryRoot root : {RegistryRoot::localMachine, RegistryRoot::currentUser}) {
    const LONG status = registry_.deleteValue(root, runKey, runValueName);
    // A value that is already gone needs no deleting.
    if (status == ERROR_SUCCESS || isMissing(status)) continue;
    if (status == ERROR_ACCESS_DENIED && root == RegistryRoot::localMachine) continue;
    return registryFailure("disabling launch at login", root, status);
  }
  return done();
}

Outcome<bool> LaunchAtLogin::approvedUnder(RegistryRoot root) {
  RegistryValue value;
  const LONG status = registry_.queryValue(root, approvalKey, runValueName, value);
  if (isMissing(status)) return true;
  if (status != ERROR_SUCCESS) return registryFailure("reading the startup approval", root, status);
  // Only the last eight bytes decide: 2 followed by eleven zeros is approved, while a nonzero byte
  // among the last eight means disabled. Shorter data is answered first, because end() - 8 would
  // point before its beginning.
  if (value.data.size() < 8) return true;
  return std::all_of(value.data.end() - 8, value.data.end(), [](BYTE b) { return b == 0; });
}

Outcome<bool> LaunchAtLogin::isEnabled() {
  bool registered = false;
  for (RegistryRoot root : {RegistryRoot::localMachine, RegistryRoot::currentUser}) {
    RegistryValue value;
    const LONG status = registry_.queryValue(root, runKey, runValueName, value);
    if (isMissing(status)) continue;
    if (status != ERROR_SUCCESS) return registryFailure("reading the Run value", root, status);
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ)
      return Rejection{"the Run value \"Zelk\" under " + rootName(root) + " is not a text"};
    registered = true;
    break;
  }
  if (!registered) return false;
  for (RegistryRoot root : {RegistryRoot::localMachine, RegistryRoot::currentUser}) {
    // A veto under either root wins, even when the Run value was found under the other. A read
    // failure is passed on in the same way.
    Outcome<bool> approved = approvedUnder(root);
    if (!approved.ok() || !approved.value()) return approved;
  }
  return true;
}

std::wstring runningExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // A length equal to the buffer size means the path was cut off, so the buffer doubles (260,
    // 520, 1040) until the length is smaller.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace zelk::host::windows
