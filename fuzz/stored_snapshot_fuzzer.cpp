// The kept day as the tracker reads it after a restart: parsed, written again and read the
// same, and the day projected from it at the clock it kept.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tracker/day_view.h"
#include "tracker/memory_local_store.h"
#include "tracker/outbox_owner.h"
#include "tracker/snapshot_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelk::tracker;
  using zelk::fuzz::expect;
  std::string text(reinterpret_cast<const char*>(data), size);
  auto stored = parseStoredSnapshot(text);
  if (!stored) return 0;

  auto again = parseStoredSnapshot(serializeStoredSnapshot(*stored));
  expect(again && again->account == stored->account && again->timezone == stored->timezone &&
         again->offsetMs == stored->offsetMs && again->settled == stored->settled &&
         again->snapshot.serverNow() == stored->snapshot.serverNow());

  MemoryLocalStore store;
  store.values[std::string(SnapshotRecord::key)] = text;
  // The program writes the account normalised; a record holding another form is nobody's.
  auto loaded = SnapshotRecord(store).loadFor(stored->account);
  expect(loaded.has_value() || normalizedAccount(stored->account) != stored->account);
  projectDayView(&stored->snapshot, {}, stored->snapshot.serverNow());
  return 0;
}
