/*
 * Drives ConnectionSlots without sockets: a connection is a number whose callbacks record its
 * closing and report unread bytes. The tests move connections between busy and waiting, then call
 * makeRoom and compare the order of closing.
 */
#include "service/connection_slots.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace zelk::service {
namespace {

using namespace std::chrono_literals;

// A table whose connections note when they are closed and say whether bytes of theirs wait.
struct Table {
  // Three slots, so the third add fills the table. With no grace a connection may be closed as
  // soon as it waits.
  explicit Table(ConnectionSlots::Clock::duration grace = 0s) : slots(3, grace) {}
  ConnectionSlots::Id add(int name) {
    // The callbacks hold this, so a Table must stay where it was built.
    return ids[name] = slots.add([this, name] { closed.push_back(name); },
                                 [this, name] { return unread.contains(name); });
  }
  ConnectionSlots slots;
  std::map<int, ConnectionSlots::Id> ids;
  std::set<int> unread;
  std::vector<int> closed;
};

TEST(ConnectionSlots, TheConnectionWaitingLongestMakesRoomAndBusyOnesNever) {
  Table table;
  table.add(1);
  table.add(2);
  table.add(3);
  EXPECT_TRUE(table.slots.full());
  table.slots.busy(table.ids[1]);
  EXPECT_TRUE(table.slots.makeRoom());
  EXPECT_EQ(table.closed, std::vector<int>{2}) << "1 is busy; 2 has waited longest";
  EXPECT_FALSE(table.slots.full());
  table.slots.remove(table.ids[2]);  // its coroutine ends later: nothing happens
  // Still 2, not 1: makeRoom had already given up the slot.
  EXPECT_EQ(table.slots.size(), 2u);

  // Its wait starts afresh, which puts it behind 3.
  table.slots.waiting(table.ids[1]);  // 1 waits again, from now on
  EXPECT_TRUE(table.slots.makeRoom());
  EXPECT_EQ(table.closed, (std::vector<int>{2, 3}));
  table.slots.busy(table.ids[1]);
  EXPECT_FALSE(table.slots.makeRoom()) << "the one left is busy";
  EXPECT_FALSE(table.slots.anyWaiting());
}

TEST(ConnectionSlots, PassesOverConnectionsInTheirGraceOrWithBytesUnread) {
  Table table;
  table.add(1);
  table.add(2);
  table.unread = {1, 2};
  EXPECT_FALSE(table.slots.makeRoom()) << "both have bytes waiting to be read";
  // 1 has waited longer but has bytes unread, so 2 goes instead.
  table.unread = {1};
  EXPECT_TRUE(table.slots.makeRoom());
  EXPECT_EQ(table.closed, std::vector<int>{2});

  Table young(1h);
  young.add(1);
  // A connection in its grace counts as waiting, though makeRoom will not close it.
  EXPECT_TRUE(young.slots.anyWaiting());
  EXPECT_FALSE(young.slots.makeRoom()) << "within its grace";
  EXPECT_TRUE(young.closed.empty());
}

}  // namespace
}  // namespace zelk::service
