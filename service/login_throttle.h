#pragma once
// Failed sign-ins slow down the attempts that follow them, per account and per address, so
// that guessing a password costs time rather than only hashing power. An attempt counts as a
// failure from the moment it starts, so attempts sent all at once wait their turn as well.
#include "service/time_text.h"

#include <chrono>
#include <string>
#include <unordered_map>

namespace zelk::service {

class LoginThrottle {
 public:
  struct Limits {
    int freeAccountFailures = 5;
    int freeAddressFailures = 10;  // several people may share an address
    std::chrono::milliseconds firstDelay{1000};
    // Below the 15 s the program waits for an answer, so that a slowed sign-in still reads as
    // "incorrect" rather than as a service that cannot be reached.
    std::chrono::milliseconds longestDelay{10000};
    EpochMs forgetAfterMs = 15 * 60 * 1000;  // after the last failure
    std::size_t mostTracked = 10000;         // accounts and addresses each
  };

  LoginThrottle() = default;
  explicit LoginThrottle(Limits limits) : limits_(limits) {}

  // Counts an attempt for the (lower-case) account from the address; gives how long to hold
  // it back before the password is checked.
  std::chrono::milliseconds attempt(const std::string& account, const std::string& address,
                                    EpochMs now);
  // The attempt was right: the account starts afresh and the address is not charged for it.
  void succeeded(const std::string& account, const std::string& address);

 private:
  struct Failures {
    int count = 0;
    EpochMs last = 0;
  };
  using Table = std::unordered_map<std::string, Failures>;
  int charge(Table& table, const std::string& key, EpochMs now);
  std::chrono::milliseconds delayAfter(int failures, int free) const;

  Limits limits_;
  Table accounts_;
  Table addresses_;
};

}  // namespace zelk::service
