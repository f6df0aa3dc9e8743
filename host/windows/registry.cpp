/*
 * Performs the registry operations with the Win32 calls, opening the key afresh for each one and
 * closing it before returning. Nothing is thrown for a refused or missing key: the Win32 status
 * goes back to the caller, who decides what it means.
 */
#include "host/windows/registry.h"

namespace zelk::host::windows {
namespace {

HKEY rootKey(RegistryRoot root) {
  return root == RegistryRoot::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

class SystemRegistry final : public Registry {
 public:
  LONG setValue(RegistryRoot root, const std::wstring& key, const std::wstring& name, DWORD type,
                const std::vector<BYTE>& data, bool createKey) override {
    HKEY handle = nullptr;
    // RegCreateKeyExW also opens a key that exists. Without createKey a missing key ends as
    // ERROR_FILE_NOT_FOUND and nothing is written.
    LONG status = createKey ? RegCreateKeyExW(rootKey(root), key.c_str(), 0, nullptr, 0,
                                              KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                                              nullptr, &handle, nullptr)
                            : RegOpenKeyExW(rootKey(root), key.c_str(), 0, KEY_WRITE, &handle);
    if (status != ERROR_SUCCESS) return status;
    status =
        RegSetValueExW(handle, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(handle);
    return status;
  }

  LONG deleteValue(RegistryRoot root, const std::wstring& key, const std::wstring& name) override {
    HKEY handle = nullptr;
    LONG status = RegOpenKeyExW(rootKey(root), key.c_str(), 0, KEY_WRITE, &handle);
    if (status != ERROR_SUCCESS) return status;
    // A missing value gives the same ERROR_FILE_NOT_FOUND as a missing key.
    status = RegDeleteValueW(handle, name.c_str());
    RegCloseKey(handle);
    return status;
  }

  LONG queryValue(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                  RegistryValue& value) override {
    HKEY handle = nullptr;
    LONG status = RegOpenKeyExW(rootKey(root), key.c_str(), 0, KEY_QUERY_VALUE, &handle);
    if (status != ERROR_SUCCESS) return status;
    DWORD size = 0;
    // Without a buffer this reads only the type and the size in bytes.
    status = RegQueryValueExW(handle, name.c_str(), nullptr, &value.type, nullptr, &size);
    // The value may grow between the two reads; ERROR_MORE_DATA asks again.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
      value.data.resize(size);
      // If 24 bytes were announced and the value has grown to 40, this returns ERROR_MORE_DATA
      // with size set to 40, and the next round has room.
      status = RegQueryValueExW(handle, name.c_str(), nullptr, &value.type,
                                value.data.empty() ? nullptr : value.data.data(), &size);
      if (status == ERROR_SUCCESS) {
        // Cuts the buffer down if the value shrank in between.
        value.data.resize(size);
        break;
      }
      if (status != ERROR_MORE_DATA) break;
    }
    RegCloseKey(handle);
    return status;
  }
};

}  // namespace

Registry& systemRegistry() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static SystemRegistry registry;
  return registry;
}

}  // namespace zelk::host::windows
