#pragma once

#include <map>
#include <string>

#include "tracker/local_store.h"

namespace zelk::tracker {

// A LocalStore that lives only as long as the object: for tests, and for callers that
// want to see what was written. `failWrites` makes every save and remove throw, the way a
// full disk would.
class MemoryLocalStore final : public LocalStore {
 public:
  std::optional<std::string> load(std::string_view key) override {
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  void save(std::string_view key, std::string_view value) override {
    if (failWrites) throw LocalStoreError("Could not save on this PC: writes are switched off");
    values.insert_or_assign(std::string(key), std::string(value));
  }
  void remove(std::string_view key) override {
    if (failWrites) throw LocalStoreError("Could not save on this PC: writes are switched off");
    auto found = values.find(key);
    if (found != values.end()) values.erase(found);
  }

  std::map<std::string, std::string, std::less<>> values;
  bool failWrites = false;
};

}  // namespace zelk::tracker
