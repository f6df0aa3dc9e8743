#pragma once

// The few registry operations launch at login needs, behind an interface so that a test can
// answer what Wine never does (access denied under HKEY_LOCAL_MACHINE). Every member
// returns the Win32 status (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED...).

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace zelk::host::windows {

enum class RegistryRoot { localMachine, currentUser };

struct RegistryValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Creates the key when missing.
  virtual LONG setValue(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                        DWORD type, const std::vector<BYTE>& data, bool createKey) = 0;
  virtual LONG deleteValue(RegistryRoot root, const std::wstring& key,
                           const std::wstring& name) = 0;
  virtual LONG queryValue(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                          RegistryValue& value) = 0;
};

// The real registry of the signed-in user and the machine.
Registry& systemRegistry();

}  // namespace zelk::host::windows
