#include "host/browser/request_checks.h"

#include <string>

namespace zelk::host::browser {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool sameSecret(std::string_view given, std::string_view key) {
  if (given.size() != key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  }
  return difference == 0;
}

}  // namespace

bool hostAllowed(std::string_view host, std::uint16_t port) {
  auto colon = host.rfind(':');
  if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(port)) {
    return false;
  }
  auto name = host.substr(0, colon);
  return name == "127.0.0.1" || equalsIgnoringCase(name, "localhost");
}

bool originAllowed(std::string_view origin, std::string_view host) {
  constexpr std::string_view scheme = "http://";
  return origin.starts_with(scheme) && equalsIgnoringCase(origin.substr(scheme.size()), host);
}

bool socketTargetAllowed(std::string_view target, std::string_view key) {
  auto question = target.find('?');
  if (target.substr(0, question) != pageSocketPath || question == std::string_view::npos) {
    return false;
  }
  auto query = target.substr(question + 1);
  int keys = 0;
  bool matches = false;
  while (!query.empty()) {
    auto amp = query.find('&');
    auto part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    auto eq = part.find('=');
    if (part.substr(0, eq) != "k") continue;
    ++keys;
    matches = eq != std::string_view::npos && sameSecret(part.substr(eq + 1), key);
  }
  return keys == 1 && matches && !key.empty();
}

}  // namespace zelk::host::browser
