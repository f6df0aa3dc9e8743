#pragma once
// The last sign of the user on this PC: the latest input, lock, sleep or shutdown the host
// reported. Kept on disk so that a program that was killed, or a PC that lost its power, still
// knows after the next start when the user was last here (the forgotten-end question).
//
//   "zelk.lastSign.v1"  {"at":"2024-03-04T17:45:00.000Z","kind":"lock"}
//
// kind is "input", or the away kind that ended the presence ("lock", "sleep", "idle",
// "shutdown").

#include <optional>
#include <string>
#include <string_view>

#include "core/instant.h"
#include "tracker/local_store.h"

namespace zelk::tracker {

struct LastSign {
  core::EpochMs atMs = 0;
  std::string kind = "input";
  bool operator==(const LastSign&) const = default;
};

class LastSignRecord {
 public:
  static constexpr std::string_view key = "zelk.lastSign.v1";

  explicit LastSignRecord(LocalStore& store) : store_(store) {}

  // None when nothing is kept or the text does not read.
  std::optional<LastSign> load() const;
  // Throws LocalStoreError when the write fails.
  void save(const LastSign& sign);

 private:
  LocalStore& store_;
};

}  // namespace zelk::tracker
