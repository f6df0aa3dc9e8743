/*
 * Decides whether a service address may be used and returns it without its trailing slashes.
 * checkedBaseUrl cuts scheme and host out of the text by hand, and asks isLoopbackHost only when
 * the scheme is http. Nothing is kept between calls. Comparisons run on lower-cased copies, so the
 * returned address keeps the letter case it came with.
 */
#include "client/base_url.h"
#include "client/ascii.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace zelk::client {

namespace {

bool isLoopbackIpv4(std::string_view host) {
  int octets = 0;
  int first = -1;
  while (!host.empty()) {
    auto dot = host.find('.');
    auto part = host.substr(0, dot);
    int value = -1;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || value > 255)
      return false;
    if (octets == 0) first = value;
    ++octets;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
    // A trailing dot leaves nothing to read, so "127.0.0.1." is refused.
    if (host.empty()) return false;
  }
  // Short forms such as "127.1" end with two parts and are refused.
  return octets == 4 && first == 127;
}

// The host of an absolute address: after "scheme://", without user information and port.
std::string hostOf(std::string_view url) {
  auto start = url.find("://");
  if (start == std::string_view::npos) return {};
  auto authority = url.substr(start + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    return close == std::string_view::npos ? std::string{}
                                           : lowerCase(authority.substr(0, close + 1));
  }
  return lowerCase(authority.substr(0, authority.find(':')));
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  std::string name = lowerCase(host);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  return name == "localhost" || name == "::1" || isLoopbackIpv4(name);
}

std::string checkedBaseUrl(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  // Without "://" the whole text becomes the scheme, but hostOf then returns nothing and the check
  // below throws.
  std::string scheme = lowerCase(url.substr(0, url.find("://")));
  std::string host = hostOf(url);
  if (host.empty() || (scheme != "https" && scheme != "http"))
    throw std::invalid_argument("The service address must be an http or https address.");
  if (scheme == "http" && !isLoopbackHost(host))
    throw std::invalid_argument(
        "The service address must use https; plain http is accepted only to this machine.");
  return std::string(url);
}

}  // namespace zelk::client
