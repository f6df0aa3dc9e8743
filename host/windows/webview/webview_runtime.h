#pragma once

// Finding and starting the installed web view runtime: its version folder from the
// EBWebView value of its update client (HKLM first, then HKCU, the 32-bit view), its engine
// library under EBWebView\x64, and the environment from that library's entry point.

#include <functional>
#include <optional>
#include <string>

#include "host/windows/webview/webview_interfaces.h"

namespace zelk::host::windows::webview {

inline constexpr wchar_t runtimeClientKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr wchar_t runtimeFolderValue[] = L"EBWebView";

// The version folder of the installed runtime whose engine library is really there: the
// machine-wide entry's, else the per-user one's (an entry can outlive its files); nullopt
// when there is none.
std::optional<std::wstring> installedRuntimeFolder();

// The engine library inside it.
std::wstring engineLibraryPath(const std::wstring& runtimeFolder);

using EnvironmentReady = std::function<void(HRESULT result, Environment* environment)>;

struct EnvironmentRequest {
  // Set when there is no usable runtime, in words for the person (runtime_failure.h).
  std::optional<std::string> unavailable;
  // The runtime's own answer to the request; `ready` runs only when it succeeded.
  HRESULT result = S_OK;
};

// Loads the engine library and asks it for an environment with its user data under
// `userDataFolder`; `ready` runs later on this thread's message loop.
EnvironmentRequest createEnvironment(const std::wstring& userDataFolder, EnvironmentReady ready);

}  // namespace zelk::host::windows::webview
