#pragma once
// The punch outbox: every punch is written here before it is sent, so it survives a
// closed window, a restart or a lost connection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/work_status.h"
#include "tracker/local_store.h"

namespace zelk::tracker {

enum class OutboxStatus { Pending, Conflict };  // "pending", "conflict"

std::string_view toString(OutboxStatus status);
std::optional<OutboxStatus> parseOutboxStatus(std::string_view text);

// One recorded punch, kept until the service has settled it.
struct OutboxEntry {
  std::string id;  // random UUID, sent as clientEventId
  core::PunchAction type = core::PunchAction::Start;
  std::string occurredAt;          // device clock, UTC with milliseconds and "Z"
  bool confirmNewSession = false;  // written only when true
  OutboxStatus status = OutboxStatus::Pending;
  std::int64_t attempts = 0;
  std::optional<std::string> code;  // the service's code; written on conflict entries only
  // The idempotency key of the correction asked for this conflict, kept until the entry
  // leaves the outbox so that asking again is the same request; conflict entries only.
  std::optional<std::string> correctionKey;

  bool operator==(const OutboxEntry&) const = default;
};

// The stored form: one JSON array, each entry's members in the order id, type, occurredAt,
// confirmNewSession (only when true), status, attempts, code and correctionKey (each only on
// a conflict that has one).
std::string serializeOutbox(const std::vector<OutboxEntry>& entries);

struct ParsedOutbox {
  std::vector<OutboxEntry> entries;  // the readable entries, in stored order
  bool complete = true;              // false when anything of the text was left out
};

// Reads the stored form. Text that is not a JSON array gives no entries; an entry that is
// not an object, lacks its id, has a type or status this program does not know, or an
// occurredAt that is not an instant, is left out. Either way `complete` is false.
ParsedOutbox parseOutbox(std::string_view text);

// Adds `text` to the texts kept under `key` of `store` (a JSON array of texts, oldest first),
// so that one damaged text never replaces another. Whatever was there in another form stays,
// as one more text; a text already kept is not kept twice (a save that failed after the copy
// was made would otherwise copy it again). Throws LocalStoreError when the save fails.
void keepSetAsideText(LocalStore& store, const std::string& key, const std::string& text);

// The outbox list kept under one key of a LocalStore, rewritten whole on every save.
//
// Loading never fails: missing, empty or unreadable text is an empty outbox, and entries
// that cannot be read are left out. Such text stays where it is until the next save, and
// that save first copies it, unchanged, under `setAsideKey()` (a JSON array of the texts
// set aside, oldest first), so punches this version could not read are never destroyed.
// The same happens to any other stored text that this object has not loaded or written
// itself, such as an outbox that could not be read at load time.
class OutboxStore {
 public:
  static constexpr std::string_view defaultKey = "zelk.outbox.v1";

  explicit OutboxStore(LocalStore& store, std::string key = std::string(defaultKey));

  std::vector<OutboxEntry> load();
  // Replaces the stored list; throws LocalStoreError when that fails, leaving the stored
  // list as it was.
  void save(const std::vector<OutboxEntry>& entries);

  const std::string& key() const { return key_; }
  std::string setAsideKey() const { return key_ + ".unreadable"; }

 private:
  LocalStore& store_;
  std::string key_;
  // The stored text that the caller holds in full (as loaded or as last saved); empty for
  // an absent value, nothing before the first load or save.
  std::optional<std::string> accountedFor_;
};

}  // namespace zelk::tracker
