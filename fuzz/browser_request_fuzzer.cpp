// What the browser face reads from a request before anything else: the Host and Origin
// headers, the target's key and path, the socket's offered subprotocols. Input: the target on
// the first line, then one line each for Host, Origin and Sec-WebSocket-Protocol.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/browser/request_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelk::host::browser;
  using zelk::fuzz::expect;
  auto [target, rest1] = zelk::fuzz::splitInput(data, size);
  auto [host, rest2] =
      zelk::fuzz::splitInput(reinterpret_cast<const std::uint8_t*>(rest1.data()), rest1.size());
  auto [origin, protocols] =
      zelk::fuzz::splitInput(reinterpret_cast<const std::uint8_t*>(rest2.data()), rest2.size());

  if (hostAllowed(host, 4100)) originAllowed(origin, host);
  socketPathRequested(target);
  keyParameter(target);
  // No offer opens the socket without the pass.
  expect(!passOffered(protocols, ""));
  passOffered(protocols, "0123456789abcdef");
  return 0;
}
