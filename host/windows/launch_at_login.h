#pragma once

// Launch at login through the Run key: the value "Zelk" holding the quoted executable path
// and " --autostarted", under HKEY_LOCAL_MACHINE when the process may write there and under
// HKEY_CURRENT_USER otherwise, together with the approval marker that Task Manager's Startup
// page keeps under Explorer\StartupApproved\Run. The registry is asked afresh every time.

#include <string>

#include "host/common/outcome.h"
#include "host/windows/registry.h"

namespace zelk::host::windows {

inline constexpr wchar_t runKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t approvalKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr wchar_t runValueName[] = L"Zelk";

class LaunchAtLogin {
 public:
  LaunchAtLogin(Registry& registry, std::wstring executablePath)
      : registry_(registry), executablePath_(std::move(executablePath)) {}

  // The Run value's data: "\"<path>\" --autostarted".
  std::wstring command() const;

  Outcome<bool> isEnabled();
  Outcome<> enable();
  Outcome<> disable();

 private:
  LONG registerUnder(RegistryRoot root);
  Outcome<bool> approvedUnder(RegistryRoot root);

  Registry& registry_;
  std::wstring executablePath_;
};

// The full path of the running executable, as Windows reports it.
std::wstring runningExecutablePath();

}  // namespace zelk::host::windows
