#include "host/browser/one_time_keys.h"

#include "host/browser/request_checks.h"
#include "host/browser/run_key.h"

#include <algorithm>

namespace zelk::host::browser {

std::string OneTimeKeys::issue() {
  return unspent_.emplace_back(makeRunKey());
}

bool OneTimeKeys::redeem(std::string_view given) {
  // Every key is compared, so the time taken does not tell which one came close.
  auto match = unspent_.end();
  for (auto it = unspent_.begin(); it != unspent_.end(); ++it)
    if (sameSecret(given, *it)) match = it;
  if (match == unspent_.end()) return false;
  unspent_.erase(match);
  return true;
}

}  // namespace zelk::host::browser
