/*
 * Checks the text of a request's Host, Origin, target and offered subprotocols before the request
 * is let in. The functions keep no state and work on views, so what keyParameter returns lives
 * only as long as the target's text. originAllowed compares with whatever Host it is given, so it
 * proves something only after hostAllowed has accepted that Host.
 */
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

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Calls `each(part)` for every "&"-separated part of the target's query.
template <class Each>
void forEachQueryPart(std::string_view target, Each each) {
  auto question = target.find('?');
  if (question == std::string_view::npos) return;
  auto query = target.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    auto amp = query.find('&');
    each(query.substr(0, amp));
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
  }
}

bool isKeyPart(std::string_view part) {
  return part.substr(0, part.find('=')) == "k";
}

}  // namespace

bool hostAllowed(std::string_view host, std::uint16_t port) {
  auto colon = host.rfind(':');
  // The port is compared as text and must be there: for port 80 both "localhost" and
  // "localhost:080" are refused.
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

bool sameSecret(std::string_view given, std::string_view secret) {
  // Only the length is told by an early return; past it, the loop collects every differing bit
  // instead of stopping at the first.
  if (given.size() != secret.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
  }
  return difference == 0;
}

bool socketPathRequested(std::string_view target) {
  return target.substr(0, target.find_first_of("?#")) == pageSocketPath;
}

std::optional<std::string_view> keyParameter(std::string_view target) {
  // Counting rather than taking the first match makes "?k=a&k=b" none. A bare "?k" counts as one
  // key with an empty value, which is not the same as none.
  int keys = 0;
  std::string_view value;
  forEachQueryPart(target, [&](std::string_view part) {
    if (!isKeyPart(part)) return;
    ++keys;
    auto eq = part.find('=');
    value = eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1);
  });
  if (keys != 1) return std::nullopt;
  return value;
}

// The names may come in any order and among others. An empty pass is refused at the end, since a
// bare "zelk-pass." would otherwise match it.
bool passOffered(std::string_view protocols, std::string_view pass) {
  bool protocol = false, held = false;
  while (!protocols.empty()) {
    auto comma = protocols.find(',');
    auto name = trimmed(protocols.substr(0, comma));
    protocols = comma == std::string_view::npos ? std::string_view{} : protocols.substr(comma + 1);
    if (name == pageProtocol) protocol = true;
    if (name.starts_with(passProtocolPrefix) &&
        sameSecret(name.substr(passProtocolPrefix.size()), pass))
      held = true;
  }
  return protocol && held && !pass.empty();
}

}  // namespace zelk::host::browser
