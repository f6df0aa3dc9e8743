#include "host/browser/connection_slots.h"

#include <utility>

namespace zelk::host::browser {

ConnectionSlots::Id ConnectionSlots::add(std::function<void()> close) {
  const Id id = nextId_++;
  slots_.emplace(id, Slot{std::move(close), true, ++clock_});
  return id;
}

void ConnectionSlots::waiting(Id id) {
  auto found = slots_.find(id);
  if (found == slots_.end() || found->second.waiting) return;
  found->second.waiting = true;
  found->second.since = ++clock_;
}

void ConnectionSlots::busy(Id id) {
  if (auto found = slots_.find(id); found != slots_.end()) found->second.waiting = false;
}

void ConnectionSlots::remove(Id id) {
  slots_.erase(id);
}

bool ConnectionSlots::anyWaiting() const {
  for (const auto& [id, slot] : slots_)
    if (slot.waiting) return true;
  return false;
}

bool ConnectionSlots::makeRoom() {
  auto longest = slots_.end();
  for (auto it = slots_.begin(); it != slots_.end(); ++it)
    if (it->second.waiting && (longest == slots_.end() || it->second.since < longest->second.since))
      longest = it;
  if (longest == slots_.end()) return false;
  // Out of the table first: closing resumes nothing at once, but the slot is free from now on.
  auto close = std::move(longest->second.close);
  slots_.erase(longest);
  close();
  return true;
}

}  // namespace zelk::host::browser
