#include "host/common/vault_limit.h"

#include "host/common/utf16_text.h"

namespace zelk::host {

std::optional<std::string> vaultLimitRejection(std::string_view token) {
  const auto units = utf16Length(token);
  // Such text has no UTF-16 form to store; it cannot come from the page's JSON.
  if (!units) return "the token text is not valid UTF-8";
  if (*units > vaultLimitUtf16Units)
    return "the token text is too long for the vault (over 2560 bytes as UTF-16)";
  return std::nullopt;
}

}  // namespace zelk::host
