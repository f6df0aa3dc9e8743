/*
 * Turns the face's port and the service address into the page's content security policy.
 * pagePolicy lists the two loopback WebSocket sources, adds the service's origin when originOf can
 * reduce the address to one, and leaves the wording to contentSecurityPolicyConnectingTo.
 */
#include "host/browser/page_policy.h"

#include "host/common/content_security_policy.h"

#include <vector>

namespace zelk::host::browser {
namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' ||
         c == '[' || c == ']';
}

}  // namespace

std::optional<std::string> originOf(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string scheme = lowerCase(url.substr(0, separator));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  auto authority = url.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const std::string host = lowerCase(authority);
  if (host.empty()) return std::nullopt;
  for (char c : host)
    if (!isHostCharacter(c)) return std::nullopt;
  return scheme + "://" + host;
}

std::string pagePolicy(std::uint16_t port, std::string_view serviceUrl) {
  const std::string own = std::to_string(port);
  std::vector<std::string> sources{"ws://127.0.0.1:" + own, "ws://localhost:" + own};
  if (auto service = originOf(serviceUrl)) sources.push_back(*service);
  return contentSecurityPolicyConnectingTo(sources);
}

}  // namespace zelk::host::browser
