#pragma once

// The token vault's limit, applied before every write on every platform: the Windows
// credential blob holds at most 2560 bytes of UTF-16, so a token text may take at most 1280
// UTF-16 code units (a character outside the BMP counting two).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::host {

inline constexpr std::size_t vaultLimitUtf16Units = 1280;

// The rejection text when `token` may not be stored (too long, or not valid UTF-8);
// nullopt when it fits.
std::optional<std::string> vaultLimitRejection(std::string_view token);

}  // namespace zelk::host
