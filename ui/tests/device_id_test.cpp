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
    EXPECT_EQ(first[14], '4');  // version 4
  }
  tracker::SqliteLocalStore reopened(file);
  EXPECT_EQ(loadDeviceId(reopened), first);
}

TEST(DeviceId, AStoreThatCannotKeepItGivesAFreshIdEachStart) {
  tracker::MemoryLocalStore store;
  store.failWrites = true;
  engine::testing::SequenceUuid uuid;
  engine::UuidMaker maker = [&] { return uuid(); };
  const std::string a = loadDeviceId(store, maker);
  const std::string b = loadDeviceId(store, maker);
  EXPECT_NE(a, b);
  EXPECT_TRUE(store.values.empty());
}

TEST(DeviceId, AnEmptyStoredValueIsReplaced) {
  tracker::MemoryLocalStore store;
  store.values["zelk.deviceId"] = "";
  const std::string id = loadDeviceId(store);
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(store.values["zelk.deviceId"], id);
}

}  // namespace
}  // namespace zelk::ui
