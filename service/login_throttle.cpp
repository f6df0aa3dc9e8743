#include "service/login_throttle.h"

#include <algorithm>

namespace zelk::service {

std::chrono::milliseconds LoginThrottle::attempt(const std::string& account,
                                                 const std::string& address, EpochMs now) {
  int byAccount = charge(accounts_, account, now);
  int byAddress = charge(addresses_, address, now);
  return std::max(delayAfter(byAccount, limits_.freeAccountFailures),
                  delayAfter(byAddress, limits_.freeAddressFailures));
}

void LoginThrottle::succeeded(const std::string& account, const std::string& address) {
  accounts_.erase(account);
  auto it = addresses_.find(address);
  if (it != addresses_.end() && --it->second.count <= 0) addresses_.erase(it);
}

// The failures before this attempt; the attempt itself is counted.
int LoginThrottle::charge(Table& table, const std::string& key, EpochMs now) {
  auto it = table.find(key);
  if (it != table.end() && now - it->second.last > limits_.forgetAfterMs) {
    table.erase(it);
    it = table.end();
  }
  if (it == table.end()) {
    if (table.size() >= limits_.mostTracked)
      std::erase_if(table, [&](const auto& entry) {
        return now - entry.second.last > limits_.forgetAfterMs;
      });
    // Still full: this key goes uncounted; the other table still holds the attempt back.
    if (table.size() >= limits_.mostTracked) return 0;
    it = table.emplace(key, Failures{}).first;
  }
  int before = it->second.count;
  it->second.count += 1;
  it->second.last = now;
  return before;
}

// Doubles with every failure past the free ones, up to the longest delay.
std::chrono::milliseconds LoginThrottle::delayAfter(int failures, int free) const {
  int over = failures - free;
  if (over < 0) return std::chrono::milliseconds(0);
  auto delay = limits_.firstDelay;
  for (int i = 0; i < over && delay < limits_.longestDelay; ++i) delay *= 2;
  return std::min(delay, limits_.longestDelay);
}

}  // namespace zelk::service
