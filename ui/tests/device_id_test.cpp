/*
 * Checks that an installation's id is created once, written to the local store and read back on
 * later starts. `loadDeviceId` is given a store and, optionally, a maker of ids; the tests use a
 * real SQLite file for persistence and a memory store for failed writes and damaged values.
 */
#include "ui/device_id.h"

#include <gtest/gtest.h>

#include "engine/testing/fake_time.h"
#include "tracker/memory_local_store.h"
#include "tracker/sqlite_local_store.h"
#include "tracker/tests/temp_dir.h"

namespace zelk::ui {
namespace {

TEST(DeviceId, MadeOnceAndKeptAsBareTextAcrossStarts) {
  tracker::testing::TempDir dir;
  const auto file = dir.path() / "local.db";
  std::string first;
  {
    tracker::SqliteLocalStore store(file);
    first = loadDeviceId(store);
    EXPECT_EQ(store.load("zelk.deviceId"), first);
    EXPECT_EQ(first.size(), 36u);
    // Index 14 is the first digit of the third group: eight digits, a hyphen, four digits and
    // another hyphen come before it.
    EXPECT_EQ(first[14], '4');  // version 4
  }
  // The inner scope has closed the first store, so the id can only come from the file.
  tracker::SqliteLocalStore reopened(file);
  EXPECT_EQ(loadDeviceId(reopened), first);
}

TEST(DeviceId, AStoreThatCannotKeepItGivesAFreshIdEachStart) {
  tracker::MemoryLocalStore store;
  store.failWrites = true;
  engine::testing::SequenceUuid uuid;
  // The lambda captures the sequence by reference so that both loads draw from the same one and
  // get different ids.
  engine::UuidMaker maker = [&] { return uuid(); };
  const std::string a = loadDeviceId(store, maker);
  const std::string b = loadDeviceId(store, maker);
  EXPECT_NE(a, b);
  EXPECT_TRUE(store.values.empty());
}

TEST(DeviceId, AStoredValueThatIsNoUuidIsReplacedAndAUuidInEitherCaseKept) {
  const std::string upper = "9F1C2A3B-4D5E-4F60-8A7B-1C2D3E4F5A6B";
  // Each text misses the form in one way: empty, plain words, a space before, a newline after,
  // braces around, no hyphens, or a last digit outside 0 to f. The replacement must also be
  // written back, or the id would change at each start.
  for (const std::string& stored :
       {std::string(""), std::string("desk-1"), " " + upper, upper + "\n", "{" + upper + "}",
        std::string("9f1c2a3b4d5e4f608a7b1c2d3e4f5a6b"),
        std::string("9f1c2a3b-4d5e-4f60-8a7b-1c2d3e4f5a6g")}) {
    tracker::MemoryLocalStore store;
    store.values["zelk.deviceId"] = stored;
    const std::string id = loadDeviceId(store);
    EXPECT_TRUE(engine::isUuid(id)) << stored;
    EXPECT_EQ(store.values["zelk.deviceId"], id) << stored;
  }
  tracker::MemoryLocalStore store;
  store.values["zelk.deviceId"] = upper;
  // Upper case is returned as stored and not lowered, since a changed spelling could count as
  // another device wherever ids are compared as text.
  EXPECT_EQ(loadDeviceId(store), upper);
  EXPECT_EQ(store.values["zelk.deviceId"], upper);
}

}  // namespace
}  // namespace zelk::ui
