#pragma once
// The connections the service holds, and which of them makes room for a new one.
//
// A connection is either waiting on its client (for a request, or for the rest of one) or
// busy answering it. Once every slot is taken, the connection that has waited longest is
// closed for the newcomer: a silent or trickling client keeps its slot only until somebody
// else needs one, and a client that sends its request at once always gets in. Two kinds are
// passed over, so that clients which open again the moment they are closed cannot churn a
// newcomer out before its request is read: one that has waited less than a short grace, and
// one whose bytes have arrived and wait to be read (it is not slow, only not read yet). A
// busy connection is never closed for room. One thread only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace zelk::service {

class ConnectionSlots {
 public:
  using Id = std::uint64_t;
  using Clock = std::chrono::steady_clock;

  ConnectionSlots(std::size_t capacity, Clock::duration grace)
      : capacity_(capacity), grace_(grace) {}

  // A new connection, waiting on its client; `close` ends it when it has to make room, and
  // `unread` tells whether bytes of it wait to be read.
  Id add(std::function<void()> close, std::function<bool()> unread);
  void waiting(Id id);
  void busy(Id id);
  // The connection has ended; nothing when it was closed for room already.
  void remove(Id id);

  std::size_t size() const { return slots_.size(); }
  std::size_t capacity() const { return capacity_; }
  bool full() const { return slots_.size() >= capacity_; }
  bool anyWaiting() const { return !waiting_.empty(); }
  // Closes the connection that has waited longest, past the grace and with nothing unread,
  // and frees its slot; false when there is none.
  bool makeRoom();

 private:
  struct Slot {
    std::function<void()> close;
    std::function<bool()> unread;
    bool waiting = true;
    std::uint64_t turn = 0;  // when it began waiting, in changes of the table
    Clock::time_point since;
  };
  std::map<Id, Slot> slots_;
  std::set<std::pair<std::uint64_t, Id>> waiting_;  // (turn, id), the longest waiting first
  std::size_t capacity_;
  Clock::duration grace_;
  Id nextId_ = 1;
  std::uint64_t turns_ = 0;
};

// One connection's slot, given back when the connection ends, whatever way it does.
class HeldSlot {
 public:
  HeldSlot(ConnectionSlots& slots, std::function<void()> close, std::function<bool()> unread)
      : slots_(slots), id_(slots.add(std::move(close), std::move(unread))) {}
  ~HeldSlot() { slots_.remove(id_); }
  HeldSlot(const HeldSlot&) = delete;
  HeldSlot& operator=(const HeldSlot&) = delete;

  void waiting() { slots_.waiting(id_); }
  void busy() { slots_.busy(id_); }

 private:
  ConnectionSlots& slots_;
  ConnectionSlots::Id id_;
};

}  // namespace zelk::service
