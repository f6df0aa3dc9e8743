// The stored reminder record: read, written again, read the same; and the reminder rules
// given what was read.
#include <cstdint>
#include <string_view>

#include "core/reminders.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelk::core;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto record = parseReminderRecord(text);
  if (!record) return 0;
  auto again = parseReminderRecord(toJson(*record));
  zelk::fuzz::expect(again && again->date == record->date &&
                     again->dismissedAt == record->dismissedAt && again->sent == record->sent);
  constexpr EpochMs aMonday = 1709542800000;  // 2024-03-04T09:00:00Z
  WorkSettings settings;
  isReminderDue(record, WorkStatus::NotStarted, aMonday, "Europe/Berlin", settings);
  dismissReminder(record, aMonday, "Europe/Berlin");
  return 0;
}
