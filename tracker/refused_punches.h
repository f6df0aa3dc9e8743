#pragma once
// Punches this PC showed as recorded and the service then refused.
//
// The service may settle a punch without applying it (a start on a day it holds as finished,
// a break while it holds no open session, ...), typically because this PC showed a day the
// service had already moved past. Such a punch leaves the outbox like any settled one, so it
// is kept here until the user has seen it, per account:
//
//   "zelk.refused.v1"  {"ann@example.com":[{"id":"...","type":"start",
//                        "occurredAt":"2024-03-04T17:30:00.000Z","confirmNewSession":true,
//                        "code":"CONFIRM_REQUIRED"}]}
//
// (confirmNewSession only when true, code only when the service gave one.)

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/work_status.h"
#include "tracker/local_store.h"
#include "tracker/outbox.h"

namespace zelk::tracker {

// The service's code for a start refused only because the day was already finished.
inline constexpr std::string_view confirmRequiredCode = "CONFIRM_REQUIRED";

struct RefusedPunch {
  OutboxEntry punch;  // id, type, occurredAt and confirmNewSession as sent
  std::optional<std::string> code;

  bool operator==(const RefusedPunch&) const = default;
};

class RefusedRecord {
 public:
  static constexpr std::string_view key = "zelk.refused.v1";

  explicit RefusedRecord(LocalStore& store) : store_(store) {}

  // The account's refused punches in the order they were refused; unreadable text is none.
  std::vector<RefusedPunch> loadFor(std::string_view account) const;
  // Replaces the account's list (an empty one removes it); throws LocalStoreError. Text that
  // cannot be read is kept under key + ".unreadable" before it is overwritten.
  void saveFor(std::string_view account, const std::vector<RefusedPunch>& punches);

 private:
  LocalStore& store_;
};

// The list with `more` appended, leaving out punches whose id it already holds.
std::vector<RefusedPunch> mergedById(std::vector<RefusedPunch> punches,
                                     const std::vector<RefusedPunch>& more);

// The start refused only because the day was finished, and the refused punches that
// followed it (made over the same stale day), in order; empty without such a start.
std::vector<RefusedPunch> newSessionChain(const std::vector<RefusedPunch>& refused);
// Whether that start can be recorded as another session: the day is still finished, so its
// intent is plain.
bool canRecordAsSession(const std::vector<RefusedPunch>& refused, core::WorkStatus status);

// The id a refused punch is sent under when the user asks for it to be recorded again: a
// UUID made from the refused one, so that asking twice still sends one punch.
std::string idForRetryOf(std::string_view id);

}  // namespace zelk::tracker
