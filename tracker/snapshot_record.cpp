/*
 * Turns one day's snapshot into a single JSON text and back, and keeps that text under one fixed
 * key of a LocalStore. Saving replaces the whole value, so there is nothing to merge with what was
 * kept before. Loading parses the text first and compares the account second, so a caller gets a
 * record of the account it asked about or nothing.
 */
#include "tracker/snapshot_record.h"

#include <boost/json.hpp>

#include "client/json_text.h"
#include "engine/note.h"
#include "tracker/outbox_owner.h"

namespace zelk::tracker {
namespace json = boost::json;

std::string serializeStoredSnapshot(const StoredSnapshot& stored) {
  json::array settled;
  for (const auto& id : stored.settled) settled.emplace_back(id);
  json::object record{{"account", stored.account}};
  if (stored.timezone) record["timezone"] = *stored.timezone;
  record["offsetMs"] = stored.offsetMs;
  record["settled"] = std::move(settled);
  record["snapshot"] = stored.snapshot.json();
  return client::writeJson(record);
}

std::optional<StoredSnapshot> parseStoredSnapshot(std::string_view text) {
  boost::system::error_code error;
  json::value value = json::parse(text, error);
  // A parse error and valid JSON that is not an object, such as [], both end as null here. The
  // pointers below point into value, which has to outlive them.
  const json::object* record = error ? nullptr : value.if_object();
  if (record == nullptr) return std::nullopt;
  const json::value* account = record->if_contains("account");
  const json::value* offset = record->if_contains("offsetMs");
  const json::value* snapshot = record->if_contains("snapshot");
  // These three are required, and 1.5 as offset fails is_int64 and drops the record. A mistyped
  // timezone or settled is merely skipped.
  if (account == nullptr || !account->is_string() || offset == nullptr || !offset->is_int64() ||
      snapshot == nullptr)
    return std::nullopt;
  try {
    StoredSnapshot stored{.account = std::string(account->get_string()),
                          .timezone = std::nullopt,
                          .offsetMs = offset->get_int64(),
                          .settled = {},
                          .snapshot = client::DaySnapshot::fromJson(*snapshot)};
    if (const json::value* zone = record->if_contains("timezone"); zone && zone->is_string())
      stored.timezone = std::string(zone->get_string());
    if (const json::value* settled = record->if_contains("settled"); settled && settled->is_array())
      for (const json::value& id : settled->get_array())
        if (id.is_string()) stored.settled.emplace_back(id.get_string());
    return stored;
  } catch (const std::exception& failure) {
    engine::note("reading the kept day", failure.what());
    return std::nullopt;  // a snapshot this version cannot read is as good as none
  }
}

std::optional<StoredSnapshot> SnapshotRecord::loadFor(std::string_view account) const {
  auto text = store_.load(key);
  if (!text) return std::nullopt;
  auto stored = parseStoredSnapshot(*text);
  // Only the argument is normalised, so stored.account must have been normalised before save.
  if (!stored || stored->account != normalizedAccount(account)) return std::nullopt;
  return stored;
}

void SnapshotRecord::save(const StoredSnapshot& stored) {
  store_.save(key, serializeStoredSnapshot(stored));
}

void SnapshotRecord::clear() {
  store_.remove(key);
}

}  // namespace zelk::tracker
