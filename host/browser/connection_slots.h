#pragma once
// The connections the browser face holds, and which of them makes room for a new one.
//
// A connection is either waiting on its client (for a request, or for the rest of one) or
// busy answering it. Once every slot is taken, the connection that has waited longest is
// closed for the newcomer: a silent or trickling client keeps its slot only until somebody
// else needs one, and a client that sends its request at once always gets in. A busy
// connection (a page's socket among them) is never closed for room. One thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

namespace zelk::host::browser {

class ConnectionSlots {
 public:
  using Id = std::uint64_t;

  explicit ConnectionSlots(std::size_t capacity) : capacity_(capacity) {}

  // A new connection, waiting on its client; `close` ends it when it has to make room.
  Id add(std::function<void()> close);
  void waiting(Id id);
  void busy(Id id);
  // The connection has ended; nothing when it was closed for room already.
  void remove(Id id);

  std::size_t size() const { return slots_.size(); }
  std::size_t capacity() const { return capacity_; }
  bool full() const { return slots_.size() >= capacity_; }
  bool anyWaiting() const;
  // Closes the connection that has waited longest and frees its slot; false when every
  // connection is busy.
  bool makeRoom();

 private:
  struct Slot {
    std::function<void()> close;
    bool waiting = true;
    std::uint64_t since = 0;  // when it began waiting, in turns of `clock_`
  };
  std::map<Id, Slot> slots_;
  std::size_t capacity_;
  Id nextId_ = 1;
  std::uint64_t clock_ = 0;  // counts the changes, so it orders them like a clock would
};

// One connection's slot, given back when the connection ends, whatever way it does.
class HeldSlot {
 public:
  HeldSlot(ConnectionSlots& slots, std::function<void()> close)
      : slots_(slots), id_(slots.add(std::move(close))) {}
  ~HeldSlot() { slots_.remove(id_); }
  HeldSlot(const HeldSlot&) = delete;
  HeldSlot& operator=(const HeldSlot&) = delete;

  void waiting() { slots_.waiting(id_); }
  void busy() { slots_.busy(id_); }

 private:
  ConnectionSlots& slots_;
  ConnectionSlots::Id id_;
};

}  // namespace zelk::host::browser
