#pragma once

// What every desktop web view serves and injects around the built-in page, written once:
// the headers of each built-in file, and the line's marker the host puts in place before any
// page script runs.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::host {

using ResponseHeaders = std::vector<std::pair<std::string, std::string>>;

// Every built-in file goes out with its type, the interface's content security policy, no
// type sniffing and no caching (the page is always the program's own).
ResponseHeaders builtinResponseHeaders(std::string_view contentType, std::string_view policy);

// How one web view links the page to the host.
struct PageLinkHost {
  // A JavaScript expression giving the web view's object with postMessage(text), or
  // something false where it is missing.
  std::string_view hostObject;
  // The page's origin the marker is put in place for; empty where the web view injects the
  // script on that origin only already.
  std::string_view origin = {};
  // Whether the host's texts arrive as "message" events on hostObject (otherwise the host
  // calls window.__zelkReceive itself).
  bool hostSendsEvents = false;
};

// The script that sets window.__zelkHostLink = { send(text) }, frozen, so nothing in the page
// can swap the function that reaches the host.
std::string pageBootstrapScript(const PageLinkHost& host);

}  // namespace zelk::host
