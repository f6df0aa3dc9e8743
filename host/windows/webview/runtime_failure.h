#pragma once

// What a person reads when the web view cannot be had, in words for someone who has never
// heard of the runtime: missing (install it), there but broken (repair or install it again),
// or there and refusing (it is not a matter of installing).

#include <windows.h>

#include <string>
#include <string_view>

namespace zelk::host::windows::webview {

// Where Microsoft offers the runtime.
inline constexpr char runtimeDownloadAddress[] =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

std::string runtimeMissing();
// `detail`: what went wrong with the runtime's files, in the system's words.
std::string runtimeUnusable(std::string_view detail);
// `step`: what the runtime was asked to do ("start", "open Zelk's window"), `attempts` how
// often it was asked.
std::string runtimeRefused(std::string_view step, HRESULT result, int attempts);

}  // namespace zelk::host::windows::webview
