/*
 * Stores refused punches per account in one JSON object and picks out those that can be recorded
 * again as a session. Loading skips damaged items, and saving replaces one account's list inside
 * the whole record, so the record is read before each write. The chain functions work on such a
 * list in its order, and the retry id is computed from the old id alone, with no state kept.
 */
#include "tracker/refused_punches.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_set>

#include "client/json_text.h"
#include "core/instant.h"
#include "tracker/outbox_owner.h"

namespace zelk::tracker {
namespace json = boost::json;
namespace {

// The record as an object; text that is not one is kept aside before anything overwrites
// it, so a damaged record never costs what the user has not seen yet.
json::object loadRecord(LocalStore& store, bool forWriting) {
  auto text = store.load(RefusedRecord::key);
  if (!text || text->empty()) return {};
  boost::system::error_code error;
  json::value value = json::parse(*text, error);
  if (!error && value.is_object()) return std::move(value.get_object());
  // A throw here leaves saveFor before it touches the record, so the damaged text stays where it
  // was.
  if (forWriting) store.save(std::string(RefusedRecord::key) + ".unreadable", *text);
  return {};
}

std::optional<RefusedPunch> readPunch(const json::value& value) {
  const json::object* item = value.if_object();
  if (item == nullptr) return std::nullopt;
  auto text = [&](std::string_view name) -> const json::string* {
    const json::value* member = item->if_contains(name);
    return member != nullptr ? member->if_string() : nullptr;
  };
  const json::string* id = text("id");
  const json::string* type = text("type");
  const json::string* occurredAt = text("occurredAt");
  if (id == nullptr || type == nullptr || occurredAt == nullptr) return std::nullopt;
  auto action = core::parsePunchAction(*type);
  if (!action || !core::parseInstant(*occurredAt)) return std::nullopt;
  RefusedPunch punch;
  punch.punch.id = std::string(*id);
  punch.punch.type = *action;
  punch.punch.occurredAt = std::string(*occurredAt);
  // A value that is not a boolean counts as false and does not cost the punch.
  if (const json::value* confirm = item->if_contains("confirmNewSession"))
    punch.punch.confirmNewSession = confirm->is_bool() && confirm->get_bool();
  if (const json::string* code = text("code")) punch.code = std::string(*code);
  return punch;
}

json::object writePunch(const RefusedPunch& refused) {
  json::object item{{"id", refused.punch.id},
                    {"type", core::toString(refused.punch.type)},
                    {"occurredAt", refused.punch.occurredAt}};
  if (refused.punch.confirmNewSession) item["confirmNewSession"] = true;
  if (refused.code) item["code"] = *refused.code;
  return item;
}

// FNV-1a, 64 bits.
std::uint64_t hashed(std::string_view text, std::uint64_t seed) {
  std::uint64_t hash = seed;
  // The unsigned byte matters: 0xC3 as a signed char would widen with all upper bits set, and the
  // ids would differ between platforms.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::vector<RefusedPunch> RefusedRecord::loadFor(std::string_view account) const {
  json::object record = loadRecord(store_, false);
  const json::value* list = record.if_contains(normalizedAccount(account));
  std::vector<RefusedPunch> punches;
  if (list == nullptr || !list->is_array()) return punches;
  for (const json::value& item : list->get_array())
    if (auto punch = readPunch(item)) punches.push_back(std::move(*punch));
  return punches;
}

void RefusedRecord::saveFor(std::string_view account, const std::vector<RefusedPunch>& punches) {
  // Other accounts' lists stay raw JSON and go back with their items, even those readPunch would
  // skip.
  json::object record = loadRecord(store_, true);
  const std::string name = normalizedAccount(account);
  if (punches.empty()) {
    if (record.erase(name) == 0) return;
  } else {
    json::array list;
    for (const auto& punch : punches) list.push_back(writePunch(punch));
    record[name] = std::move(list);
  }
  if (record.empty())
    store_.remove(key);
  else
    store_.save(key, client::writeJson(record));
}

std::vector<RefusedPunch> mergedById(std::vector<RefusedPunch> punches,
                                     const std::vector<RefusedPunch>& more) {
  std::unordered_set<std::string> ids;
  for (const auto& punch : punches) ids.insert(punch.punch.id);
  for (const auto& punch : more)
    if (ids.insert(punch.punch.id).second) punches.push_back(punch);
  return punches;
}

std::vector<RefusedPunch> newSessionChain(const std::vector<RefusedPunch>& refused) {
  std::vector<RefusedPunch> chain;
  for (const auto& punch : refused) {
    const bool start = punch.punch.type == core::PunchAction::Start;
    if (chain.empty()) {
      // Punches before the first such start are passed over; a punch without a code does not equal
      // the constant.
      if (start && punch.code == confirmRequiredCode) chain.push_back(punch);
      continue;
    }
    // A later start ends the chain, whatever its code: a start with CONFIRM_REQUIRED, two other
    // punches, a start and one more give the first three.
    if (start) break;
    chain.push_back(punch);
  }
  return chain;
}

bool canRecordAsSession(const std::vector<RefusedPunch>& refused, core::WorkStatus status) {
  // Asked on every render: finds the chain's start without building the chain.
  return status == core::WorkStatus::Finished &&
         std::any_of(refused.begin(), refused.end(), [](const RefusedPunch& punch) {
           // This test must stay the same as the one that opens the chain in newSessionChain, or
           // the two would disagree.
           return punch.punch.type == core::PunchAction::Start && punch.code == confirmRequiredCode;
         });
}

std::string idForRetryOf(std::string_view id) {
  const std::uint64_t high = hashed(id, 0xcbf29ce484222325ULL);
  // The second seed is the first with its 32-bit halves swapped, so the same id gives a second,
  // different hash.
  const std::uint64_t low = hashed(id, 0x84222325cbf29ce4ULL);
  // Version 8 (made by the program's own rule), RFC 4122 variant.
  char text[37];
  // Groups of 8, 4, 4, 4 and 12 digits with four dashes make 36 characters, plus the final zero.
  // The fourth group stays within 8000 to bfff, which marks the variant; 122 bits are left for the
  // hashes.
  std::snprintf(text, sizeof text, "%08x-%04x-8%03x-%04x-%012llx",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xffff),
                static_cast<unsigned>(high & 0x0fff),
                static_cast<unsigned>(0x8000 | ((low >> 48) & 0x3fff)),
                static_cast<unsigned long long>(low & 0xffffffffffffULL));
  return text;
}

}  // namespace zelk::tracker
