#pragma once

// The page's own address space: zelk://app/<path> answers from the table of built-in
// files, every response under the interface's content security policy, a path the table
// does not hold with 404. Nothing is ever read from disk or the network.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace zelk::host {

inline constexpr std::string_view builtinScheme = "zelk";
inline constexpr std::string_view builtinOrigin = "zelk://app";

// The address of the entry page, "zelk://app/index.html".
std::string builtinEntryUri();

// Whether `uri` names a file of the built-in page (scheme and host both ours).
bool isBuiltinUri(std::string_view uri);

// The policy sent with every built-in file: the shared one, with this scheme's origin
// admitted for the page's line to the host.
std::string builtinContentSecurityPolicy();

// Registers the scheme on `context` (once, before any web view of it loads). The scheme
// counts as secure, so the page is a secure context like an https page.
void registerBuiltinScheme(WebKitWebContext* context);

}  // namespace zelk::host
