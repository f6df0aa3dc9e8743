/*
 * Writes the punch list as JSON text, reads it back, and keeps it in a LocalStore without losing
 * text it could not read. parseOutbox passes each element to readEntry and clears the complete
 * flag when one is dropped. OutboxStore holds in accountedFor_ the stored text its caller fully
 * knows; save compares that with what is in the store and first has keepSetAsideText copy away
 * anything else. A list should therefore be loaded before it is saved: otherwise the stored one is
 * set aside, not merged.
 */
#include "tracker/outbox.h"

#include <algorithm>
#include <boost/json.hpp>

#include "core/instant.h"

namespace zelk::tracker {
namespace json = boost::json;

std::string_view toString(OutboxStatus status) {
  return status == OutboxStatus::Conflict ? "conflict" : "pending";
}

// Matches exactly, case included: "Pending" gives nothing, and readEntry then drops the entry.
std::optional<OutboxStatus> parseOutboxStatus(std::string_view text) {
  if (text == "pending") return OutboxStatus::Pending;
  if (text == "conflict") return OutboxStatus::Conflict;
  return std::nullopt;
}

std::string serializeOutbox(const std::vector<OutboxEntry>& entries) {
  json::array list;
  list.reserve(entries.size());
  for (const OutboxEntry& entry : entries) {
    json::object item;
    item["id"] = entry.id;
    item["type"] = core::toString(entry.type);
    item["occurredAt"] = entry.occurredAt;
    if (entry.confirmNewSession) item["confirmNewSession"] = true;
    item["status"] = toString(entry.status);
    item["attempts"] = entry.attempts;
    // An entry that is pending loses its code and correction key in the stored form, even if they
    // are still set in memory.
    if (entry.status == OutboxStatus::Conflict && entry.code) item["code"] = *entry.code;
    if (entry.status == OutboxStatus::Conflict && entry.correctionKey)
      item["correctionKey"] = *entry.correctionKey;
    list.push_back(std::move(item));
  }
  return json::serialize(list);
}

namespace {

// Gives null both for a missing member and for one of another type, so an id of 5 is treated like
// no id.
const json::string* textMember(const json::object& item, std::string_view name) {
  const json::value* value = item.if_contains(name);
  return value != nullptr ? value->if_string() : nullptr;
}

std::optional<OutboxEntry> readEntry(const json::value& value) {
  const json::object* item = value.if_object();
  if (item == nullptr) return std::nullopt;

  const json::string* id = textMember(*item, "id");
  const json::string* type = textMember(*item, "type");
  const json::string* occurredAt = textMember(*item, "occurredAt");
  const json::string* status = textMember(*item, "status");
  if (id == nullptr || id->empty() || type == nullptr || occurredAt == nullptr || status == nullptr)
    return std::nullopt;

  OutboxEntry entry;
  entry.id = std::string(*id);
  auto action = core::parsePunchAction(*type);
  auto state = parseOutboxStatus(*status);
  // An entry that cannot be replayed or sent as it stands would only block the others.
  if (!action || !state || !core::parseInstant(*occurredAt)) return std::nullopt;
  entry.type = *action;
  entry.status = *state;
  entry.occurredAt = std::string(*occurredAt);

  // Absent means false, matching the writer, which leaves it out then. Any other type drops the
  // entry, since the punch's meaning would be in doubt.
  if (const json::value* confirm = item->if_contains("confirmNewSession")) {
    if (!confirm->is_bool()) return std::nullopt;
    entry.confirmNewSession = confirm->get_bool();
  }
  // Takes whole numbers from zero up to the int64 limit: 3 passes, while -1, 2.0 or "3" drops the
  // entry. Absent leaves 0.
  if (const json::value* attempts = item->if_contains("attempts")) {
    if (attempts->is_int64() && attempts->get_int64() >= 0)
      entry.attempts = attempts->get_int64();
    else
      return std::nullopt;
  }
  if (const json::string* code = textMember(*item, "code");
      code != nullptr && entry.status == OutboxStatus::Conflict)
    entry.code = std::string(*code);
  if (const json::string* key = textMember(*item, "correctionKey");
      key != nullptr && entry.status == OutboxStatus::Conflict)
    entry.correctionKey = std::string(*key);
  return entry;
}

}  // namespace

// Bad syntax is reported through the error code instead of an exception. A list of three with an
// unreadable second entry gives two entries and complete false. Empty text is a syntax error too,
// which is why OutboxStore::load handles it before calling this.
ParsedOutbox parseOutbox(std::string_view text) {
  ParsedOutbox parsed;
  boost::system::error_code error;
  json::value value = json::parse(text, error);
  const json::array* list = error ? nullptr : value.if_array();
  if (list == nullptr) {
    parsed.complete = false;
    return parsed;
  }
  parsed.entries.reserve(list->size());
  for (const json::value& item : *list) {
    if (auto entry = readEntry(item))
      parsed.entries.push_back(std::move(*entry));
    else
      parsed.complete = false;
  }
  return parsed;
}

void keepSetAsideText(LocalStore& store, const std::string& key, const std::string& text) {
  json::array kept;
  if (std::optional<std::string> earlier = store.load(key); earlier && !earlier->empty()) {
    boost::system::error_code error;
    json::value value = json::parse(*earlier, error);
    const json::array* list = error ? nullptr : value.if_array();
    // Only an array made up wholly of strings is taken as the kept list; anything else becomes its
    // first string. With {} stored and x to add, the result is ["{}","x"]. The check also ensures
    // that as_string below cannot throw.
    if (list != nullptr &&
        std::all_of(list->begin(), list->end(), [](const json::value& v) { return v.is_string(); }))
      kept = *list;
    else
      kept.emplace_back(*earlier);
  }
  for (const json::value& item : kept)
    if (item.as_string() == text) return;
  kept.emplace_back(text);
  store.save(key, json::serialize(kept));
}

OutboxStore::OutboxStore(LocalStore& store, std::string key)
    : store_(store), key_(std::move(key)) {}

std::vector<OutboxEntry> OutboxStore::load() {
  // A failed read looks like an absent key here. If the text can be read again at the next save,
  // it differs from the empty accountedFor_ and is set aside, not overwritten.
  std::string text = store_.load(key_).value_or("");
  if (text.empty()) {
    accountedFor_ = std::string();
    return {};
  }
  ParsedOutbox parsed = parseOutbox(text);
  // With an entry dropped, the caller does not hold the whole text, so nothing is accounted for
  // and the next save copies the text away first.
  if (parsed.complete)
    accountedFor_ = std::move(text);
  else
    accountedFor_.reset();
  return std::move(parsed.entries);
}

void OutboxStore::save(const std::vector<OutboxEntry>& entries) {
  std::string text = serializeOutbox(entries);
  // The store is read again before each write, so text that changed since the last load or save is
  // noticed. If setting it aside throws, the write below is not reached and the old list stands.
  if (std::optional<std::string> stored = store_.load(key_);
      stored && !stored->empty() && stored != accountedFor_)
    keepSetAsideText(store_, setAsideKey(), *stored);
  store_.save(key_, text);
  // Updated only after the write succeeded. Were it set earlier, a failed save would leave it
  // naming text that was never stored, and the next save would set aside a list the caller already
  // holds.
  accountedFor_ = std::move(text);
}

}  // namespace zelk::tracker
