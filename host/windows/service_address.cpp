/*
 * Looks up the service address in the registry, the machine's policy key before the user's own
 * key, and returns the first text found together with the full registry path it came from.
 */
#include "host/windows/service_address.h"

#include <windows.h>

#include <string>

#include "host/windows/wide_text.h"

namespace zelk::host::windows {
namespace {

std::optional<std::wstring> readText(HKEY root, const wchar_t* key) {
  DWORD size = 0;
  if (RegGetValueW(root, key, serviceAddressValue, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The size comes back in bytes: 6 for two characters and the terminator gives 3 + 1 characters
  // here. A value that outgrows this before the second read makes that read fail.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(root, key, serviceAddressValue, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // Drops the spare nulls, which would otherwise stay in the string and hide trailing blanks from
  // the trim below.
  text.resize(wcsnlen(text.c_str(), text.size()));
  const std::size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return std::nullopt;  // an empty value sets nothing
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

}  // namespace

std::optional<DeployedServiceAddress> deployedServiceAddress() {
  struct Place {
    HKEY root;
    const wchar_t* key;
    const char* named;
  };
  // The order is the precedence; a blank policy value falls through to the user's.
  for (const Place& place : {Place{HKEY_LOCAL_MACHINE, serviceAddressPolicyKey, "HKLM\\"},
                             Place{HKEY_CURRENT_USER, serviceAddressUserKey, "HKCU\\"}})
    if (auto url = readText(place.root, place.key))
      return DeployedServiceAddress{fromWideLenient(*url),
                                    std::string(place.named) + fromWideLenient(place.key) + "\\" +
                                        fromWideLenient(serviceAddressValue)};
  return std::nullopt;
}

}  // namespace zelk::host::windows
