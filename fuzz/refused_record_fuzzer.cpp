// The record of punches the service refused, as the tracker reads and rewrites it: what it
// reads it writes back the same, and a retry's id is a UUID whatever the stored id.
// Input: the account on the first line, the stored record after it.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tracker/memory_local_store.h"
#include "tracker/refused_punches.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelk::tracker;
  using zelk::fuzz::expect;
  auto [account, text] = zelk::fuzz::splitInput(data, size);
  MemoryLocalStore store;
  store.values[std::string(RefusedRecord::key)] = std::string(text);
  RefusedRecord record(store);

  auto punches = record.loadFor(account);
  for (const auto& refused : punches) expect(idForRetryOf(refused.punch.id).size() == 36);
  if (punches.empty()) return 0;
  record.saveFor(account, punches);
  expect(record.loadFor(account) == punches);
  return 0;
}
