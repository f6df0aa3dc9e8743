/*
 * Keeps two tables in step: slots_ by id, and waiting_ ordered by turn, so that its first entry
 * has waited longest. An id is in waiting_ exactly while its slot's waiting flag is set.
 * makeRoom() walks waiting_ from the front and closes one connection at most.
 */
#include "host/browser/connection_slots.h"

namespace zelk::host::browser {

ConnectionSlots::Id ConnectionSlots::add(std::function<void()> close,
                                         std::function<bool()> unread) {
  const Id id = nextId_++;
  const std::uint64_t turn = ++turns_;
  slots_.emplace(id, Slot{std::move(close), std::move(unread), true, turn, Clock::now()});
  waiting_.emplace(turn, id);
  return id;
}

void ConnectionSlots::waiting(Id id) {
  auto found = slots_.find(id);
  // A repeated call returns here, so the connection keeps its first turn and does not go to the
  // back of the line.
  if (found == slots_.end() || found->second.waiting) return;
  Slot& slot = found->second;
  slot.waiting = true;
  slot.turn = ++turns_;
  slot.since = Clock::now();
  waiting_.emplace(slot.turn, id);
}

void ConnectionSlots::busy(Id id) {
  auto found = slots_.find(id);
  if (found == slots_.end() || !found->second.waiting) return;
  found->second.waiting = false;
  waiting_.erase({found->second.turn, id});
}

void ConnectionSlots::remove(Id id) {
  auto found = slots_.find(id);
  if (found == slots_.end()) return;
  if (found->second.waiting) waiting_.erase({found->second.turn, id});
  slots_.erase(found);
}

bool ConnectionSlots::makeRoom() {
  const auto now = Clock::now();
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    auto found = slots_.find(it->second);
    if (now - found->second.since < grace_) return false;  // and so are all after it
    if (found->second.unread()) continue;
    // Out of the table first: closing resumes nothing at once, but the slot is free from now on.
    auto close = std::move(found->second.close);
    waiting_.erase(it);
    slots_.erase(found);
    // A later remove() with this id finds no slot and does nothing.
    close();
    return true;
  }
  return false;
}

}  // namespace zelk::host::browser
