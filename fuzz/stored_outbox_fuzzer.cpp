// The stored outbox as the tracker loads it: whatever it reads is written again unchanged,
// and text it cannot read in full is set aside before a save replaces it.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tracker/memory_local_store.h"
#include "tracker/outbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelk::tracker;
  using zelk::fuzz::expect;
  std::string text(reinterpret_cast<const char*>(data), size);

  auto parsed = parseOutbox(text);
  auto again = parseOutbox(serializeOutbox(parsed.entries));
  expect(again.complete && again.entries == parsed.entries);

  MemoryLocalStore store;
  store.values[std::string(OutboxStore::defaultKey)] = text;
  OutboxStore outbox(store);
  auto loaded = outbox.load();
  expect(loaded == parsed.entries);
  outbox.save(loaded);
  expect(parseOutbox(store.values[outbox.key()]).entries == loaded);
  bool keptAside = store.values.count(outbox.setAsideKey()) > 0;
  if (!parsed.complete && !text.empty()) expect(keptAside);
  return 0;
}
