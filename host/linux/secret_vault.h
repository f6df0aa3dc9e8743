#pragma once

// The token vault over the Secret Service (libsecret): one item of the schema
// "com.ovk.zelk" with service "com.ovk.zelk" and user "session", its text kept opaque.
// Main thread; every call asks the keyring afresh.
//
// A locked keyring, or a Secret Service without a default keyring, rejects with a one-line
// text; the tokens are never written to a plain file. A session without any Secret Service
// (nothing answers on the bus) still lets the user sign in: the vault then keeps the tokens
// in memory for this run only and says so once, in words, through `tellNotRemembered`.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/common/outcome.h"

namespace zelk::host {

class SecretVault {
 public:
  using Notice = std::function<void(const std::string& title, const std::string& body)>;

  explicit SecretVault(Notice tellNotRemembered);
  ~SecretVault();
  SecretVault(const SecretVault&) = delete;
  SecretVault& operator=(const SecretVault&) = delete;

  // The stored text; nullopt when nothing is stored.
  Outcome<std::optional<std::string>> read();
  // Replaces the stored text whole; a text over the vault's limit is refused and nothing is
  // written.
  Outcome<> write(std::string_view token);
  // Succeeds also when nothing was stored.
  Outcome<> clear();

  // True once the vault has fallen back to memory for this run.
  bool inMemoryOnly() const { return inMemoryOnly_; }

 private:
  void wipeMemoryCopy();

  Notice tellNotRemembered_;
  bool inMemoryOnly_ = false;
  bool told_ = false;
  std::optional<std::string> memoryCopy_;
};

}  // namespace zelk::host
