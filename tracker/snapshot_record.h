#pragma once
// The service's last word on the day, kept on this PC.
//
// Without it a restart while the service is away would project the day from the outbox alone
// ("not started" after a day that was already ended), and punches made over that stale day
// would later be refused. One record, rewritten whole with every snapshot applied:
//
//   "zelk.snapshot.v1" {"account":"ann@example.com",      whose day it is (as the outbox owner)
//                       "timezone":"Europe/Berlin",        the account's zone, when known
//                       "offsetMs":-1200,                  service clock minus device clock
//                       "settled":["<clientEventId>",...], punches the snapshot already holds
//                       "snapshot":{...}}                  the service's snapshot as it came
//
// "settled" lists the punches that the answer carrying the snapshot settled. The record is
// written before the outbox drops them, so a stop between the two writes leaves punches in
// the outbox that the kept day already contains; the next start removes them instead of
// replaying them twice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/records.h"
#include "tracker/local_store.h"

namespace zelk::tracker {

struct StoredSnapshot {
  std::string account;                  // normalised, see outbox_owner.h
  std::optional<std::string> timezone;  // the account's zone when the snapshot arrived
  std::int64_t offsetMs = 0;
  std::vector<std::string> settled;
  client::DaySnapshot snapshot;
};

std::string serializeStoredSnapshot(const StoredSnapshot& stored);
// None for text that is not a whole record of this version; never throws.
std::optional<StoredSnapshot> parseStoredSnapshot(std::string_view text);

class SnapshotRecord {
 public:
  static constexpr std::string_view key = "zelk.snapshot.v1";

  explicit SnapshotRecord(LocalStore& store) : store_(store) {}

  // The kept day when it belongs to `account`; none otherwise, or when unreadable.
  std::optional<StoredSnapshot> loadFor(std::string_view account) const;
  // Throws LocalStoreError when the write fails.
  void save(const StoredSnapshot& stored);
  void clear();

 private:
  LocalStore& store_;
};

}  // namespace zelk::tracker
