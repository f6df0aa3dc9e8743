#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelk::tracker {

// Thrown when a write to the local store did not happen. Its message is fit to show the
// user ("Could not save on this PC: ...").
class LocalStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Persistent key-value texts of the signed-in OS user, kept across restarts.
//
// A read that fails is answered like an absent key, so a damaged store never stops the
// program; a write that fails throws LocalStoreError, so nobody believes a punch was kept
// when it was not. A write is durable once it has returned.
class LocalStore {
 public:
  virtual ~LocalStore() = default;

  virtual std::optional<std::string> load(std::string_view key) = 0;
  virtual void save(std::string_view key, std::string_view value) = 0;
  virtual void remove(std::string_view key) = 0;
};

}  // namespace zelk::tracker
