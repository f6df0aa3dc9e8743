// The record of punches set aside per account, as the tracker reads and updates it when
// accounts change on the PC. Input: the stored owner on the first line, the set-aside record
// after it.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/common/utf16_text.h"
#include "tracker/memory_local_store.h"
#include "tracker/outbox_owner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelk::tracker;
  using zelk::fuzz::expect;
  auto [owner, aside] = zelk::fuzz::splitInput(data, size);
  MemoryLocalStore store;
  store.values[std::string(OutboxOwnerRecord::ownerKey)] = std::string(owner);
  store.values[std::string(OutboxOwnerRecord::asideKey)] = std::string(aside);
  OutboxOwnerRecord record(store);

  // The owner the program records is a profile's e-mail, always UTF-8; a damaged record's
  // bytes are only read here, never used as an account.
  auto previous = record.owner();
  const std::string account =
      previous && zelk::host::sanitizedUtf8(*previous) == *previous ? *previous : "ann@example.com";
  auto kept = record.setAsideFor(account);
  OutboxEntry entry;
  entry.id = "9f0e8d7c-6b5a-4c3d-8e2f-1a0b9c8d7e6f";
  entry.occurredAt = "2024-03-04T09:00:00.000Z";
  record.addSetAside(account, {entry});
  auto after = record.setAsideFor(account);
  // Nothing that could be read before is lost, and the new entry is there once.
  expect(mergedById(kept, {entry}) == after);
  record.removeSetAside(account);
  expect(record.setAsideFor(account).empty());
  return 0;
}
