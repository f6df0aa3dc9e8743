#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelk::host::browser {

// Keys that each open one page load: the first request that shows a key spends it, so an
// address that has been seen (in a history, a log, on a screen) opens nothing any more.
// Use from one thread.
class OneTimeKeys {
 public:
  // A fresh random key, good once. Throws std::system_error when no randomness can be had.
  std::string issue();
  // True, and the key is spent, when `given` is one of the keys not yet spent.
  bool redeem(std::string_view given);

 private:
  std::vector<std::string> unspent_;
};

}  // namespace zelk::host::browser
