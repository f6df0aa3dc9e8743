// The stored sign-in record as the bridges read it back (the credential store's text, or the
// browser face's LocalStore value): parsed, and what is written again reads the same.
#include <cstdint>
#include <optional>
#include <string_view>

#include "client/errors.h"
#include "client/records.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zelk::client::TokenPair;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<TokenPair> tokens;
  try {
    tokens = TokenPair::parse(text);
  } catch (const zelk::client::ParseError&) {
    return 0;
  }
  // What the bridges write must read back, whatever else the record held: a ParseError here
  // stops the run. (Members the program does not read may come back with a number rounded
  // differently.)
  auto again = TokenPair::parse(tokens->serialize());
  zelk::fuzz::expect(again.accessToken() == tokens->accessToken() &&
                     again.refreshToken() == tokens->refreshToken());
  return 0;
}
