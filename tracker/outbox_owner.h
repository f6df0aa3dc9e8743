#pragma once
// Which account the outbox's punches belong to.
//
// The outbox carries no account: it survives sign-out, so that the punches of a user who
// signs out and back in are still delivered. When a different account signs in on the same
// PC, the previous account's punches must neither go out under the new account nor be
// lost. So the store keeps two small records beside the outbox:
//
//   "zelk.outboxOwner.v1"   the account (its e-mail, trimmed and lower-cased) whose punches
//                           the outbox holds;
//   "zelk.outbox.aside.v1"  punches set aside per account: a JSON object whose members are
//                           accounts and whose values are outbox lists in the outbox's own
//                           stored form, e.g. {"ann@example.com":[{"id":...}]};
//   "zelk.outbox.aside.v1.unreadable"
//                           what of that record this version could not read, kept before
//                           it is rewritten: a JSON array of texts, oldest first, each the
//                           whole damaged record or one account's list with its account.
//
// When another account takes the outbox over, the current entries go aside under the
// previous owner, and whatever was set aside for the new owner comes back into the outbox.
// Nothing is ever dropped; the previous user's punches are delivered when they sign in again.
// The "zelk.outbox.v1" record itself keeps its format.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracker/local_store.h"
#include "tracker/outbox.h"

namespace zelk::tracker {

// The form an account is recorded in: the e-mail trimmed and lower-cased (ASCII), so that
// "Ann@Example.com " and "ann@example.com" are one account.
std::string normalizedAccount(std::string_view email);

class OutboxOwnerRecord {
 public:
  static constexpr std::string_view ownerKey = "zelk.outboxOwner.v1";
  static constexpr std::string_view asideKey = "zelk.outbox.aside.v1";

  explicit OutboxOwnerRecord(LocalStore& store) : store_(store) {}

  // The recorded owner, normalised; none when nobody was recorded yet.
  std::optional<std::string> owner() const;
  // Throws LocalStoreError when the write fails (as do the other writers below).
  void setOwner(std::string_view account);

  // The punches set aside for the account, in the order they were kept.
  std::vector<OutboxEntry> setAsideFor(std::string_view account) const;
  // Adds the entries after those already kept for the account; an entry already kept (same
  // id) is not kept twice.
  void addSetAside(std::string_view account, const std::vector<OutboxEntry>& entries);
  void removeSetAside(std::string_view account);

 private:
  LocalStore& store_;
};

// The outbox with `extra` appended, leaving out entries whose id it already holds.
std::vector<OutboxEntry> mergedById(std::vector<OutboxEntry> outbox,
                                    const std::vector<OutboxEntry>& extra);

}  // namespace zelk::tracker
