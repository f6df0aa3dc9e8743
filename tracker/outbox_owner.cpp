/*
 * Keeps punches apart by account in two records of the local store: the current owner, and a JSON
 * object of set-aside lists keyed by normalised account. A change to that object reads it whole,
 * copies aside what could not be read, alters one account's member and writes everything back, so
 * the order of those steps matters. Lists pass through the outbox's own reader and writer, which
 * keeps one stored form.
 */
#include "tracker/outbox_owner.h"

#include <boost/json.hpp>

#include <cctype>
#include <unordered_set>

#include "client/json_text.h"

namespace zelk::tracker {
namespace json = boost::json;
namespace {

std::string unreadableKey() {
  return std::string(OutboxOwnerRecord::asideKey) + ".unreadable";
}

// The set-aside record as an object; text that is not one is kept aside before anything
// overwrites it, so a damaged record never costs the punches in it.
json::object loadAside(LocalStore& store, bool forWriting) {
  auto text = store.load(OutboxOwnerRecord::asideKey);
  if (!text || text->empty()) return {};
  boost::system::error_code error;
  json::value value = json::parse(*text, error);
  if (!error && value.is_object()) return std::move(value.get_object());
  // Only a writer needs the copy, since a plain read leaves the stored text in place. A save that
  // throws here stops the caller before it overwrites anything.
  if (forWriting) keepSetAsideText(store, unreadableKey(), *text);
  return {};
}

void saveAside(LocalStore& store, const json::object& aside) {
  if (aside.empty())
    store.remove(OutboxOwnerRecord::asideKey);
  else
    store.save(OutboxOwnerRecord::asideKey, client::writeJson(aside));
}

std::vector<OutboxEntry> entriesOf(const json::object& aside, std::string_view account) {
  auto found = aside.find(account);
  if (found == aside.end()) return {};
  // parseOutbox takes text, so the member is written out again; entries it cannot read are missing
  // from the result.
  return parseOutbox(client::writeJson(found->value())).entries;
}

// Before the account's list is rewritten or removed: a list with entries this version
// cannot read is kept whole, with its account, so those punches outlive the rewrite.
void keepIfUnreadable(LocalStore& store, const json::object& aside, const std::string& account) {
  auto found = aside.find(account);
  if (found == aside.end() || parseOutbox(client::writeJson(found->value())).complete) return;
  keepSetAsideText(store, unreadableKey(),
                   client::writeJson(json::object{{account, found->value()}}));
}

}  // namespace

std::string normalizedAccount(std::string_view email) {
  // std::isspace is undefined for negative values, which a signed char gives for non-ASCII bytes,
  // hence the unsigned char.
  auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!email.empty() && isSpace(email.front())) email.remove_prefix(1);
  while (!email.empty() && isSpace(email.back())) email.remove_suffix(1);
  std::string out(email);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::optional<std::string> OutboxOwnerRecord::owner() const {
  auto text = store_.load(ownerKey);
  if (!text || text->empty()) return std::nullopt;
  return normalizedAccount(*text);
}

void OutboxOwnerRecord::setOwner(std::string_view account) {
  store_.save(ownerKey, normalizedAccount(account));
}

std::vector<OutboxEntry> OutboxOwnerRecord::setAsideFor(std::string_view account) const {
  return entriesOf(loadAside(store_, false), normalizedAccount(account));
}

void OutboxOwnerRecord::addSetAside(std::string_view account,
                                    const std::vector<OutboxEntry>& entries) {
  if (entries.empty()) return;
  const std::string key = normalizedAccount(account);
  json::object aside = loadAside(store_, true);
  // Must come before the member is replaced: the merged list below holds readable entries only.
  keepIfUnreadable(store_, aside, key);
  auto kept = mergedById(entriesOf(aside, key), entries);
  aside[key] = json::parse(serializeOutbox(kept));
  saveAside(store_, aside);
}

void OutboxOwnerRecord::removeSetAside(std::string_view account) {
  const std::string key = normalizedAccount(account);
  json::object aside = loadAside(store_, true);
  // An account with no list ends here without a write.
  if (!aside.contains(key)) return;
  keepIfUnreadable(store_, aside, key);
  aside.erase(key);
  saveAside(store_, aside);
}

std::vector<OutboxEntry> mergedById(std::vector<OutboxEntry> outbox,
                                    const std::vector<OutboxEntry>& extra) {
  std::unordered_set<std::string> ids;
  for (const auto& entry : outbox) ids.insert(entry.id);
  // insert reports false for an id already seen, so a, b with extra b, c, c gives a, b, c; the
  // first copy wins.
  for (const auto& entry : extra)
    if (ids.insert(entry.id).second) outbox.push_back(entry);
  return outbox;
}

}  // namespace zelk::tracker
