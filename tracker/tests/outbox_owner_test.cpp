#include "tracker/outbox_owner.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <functional>

#include "tracker/sqlite_local_store.h"
#include "tracker/tests/temp_dir.h"

namespace zelk::tracker {
namespace {

constexpr const char* unreadableKey = "zelk.outbox.aside.v1.unreadable";

// A list with one entry this version reads and one whose type it does not know.
constexpr const char* annsPartlyReadable =
    R"([{"id":"a1","type":"start","occurredAt":"2024-03-04T08:00:00.000Z","status":"pending","attempts":0},)"
    R"({"id":"a2","type":"lunch","occurredAt":"2024-03-04T12:00:00.000Z","status":"pending","attempts":0}])";
constexpr const char* bobsList =
    R"([{"id":"b1","type":"start","occurredAt":"2024-03-04T09:00:00.000Z","status":"pending","attempts":0}])";

OutboxEntry punch(std::string id) {
  OutboxEntry made;
  made.id = std::move(id);
  made.occurredAt = "2024-03-04T10:00:00.000Z";
  return made;
}

std::vector<std::string> ids(const std::vector<OutboxEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.id);
  return out;
}

// The texts kept under the unreadable key, oldest first.
std::vector<std::string> keptTexts(LocalStore& store) {
  std::vector<std::string> texts;
  auto kept = store.load(unreadableKey);
  if (!kept) return texts;
  const boost::json::value list = boost::json::parse(*kept);
  for (const auto& text : list.as_array()) texts.emplace_back(text.as_string());
  return texts;
}

class OutboxOwnerRecordTest : public ::testing::Test {
 protected:
  // What a fresh run of the program reads from the same file.
  SqliteLocalStore& reopened() {
    local.emplace(file);
    return *local;
  }

  testing::TempDir dir;
  std::filesystem::path file = dir.path() / "local.db";
  std::optional<SqliteLocalStore> local{std::in_place, file};
};

TEST_F(OutboxOwnerRecordTest, AListWithPunchesItCannotReadIsKeptBeforeItIsRewrittenOrRemoved) {
  struct Case {
    const char* name;
    std::function<void(OutboxOwnerRecord&)> change;
    std::vector<std::string> annAfter;
  };
  const Case cases[] = {
      {"more punches set aside",
       [](auto& r) { r.addSetAside("Ann@Example.com", {punch("a3")}); },
       {"a1", "a3"}},
      {"the punches taken back", [](auto& r) { r.removeSetAside("ann@example.com"); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    local->remove(unreadableKey);
    const std::string stored = std::string(R"({"ann@example.com":)") + annsPartlyReadable +
                               R"(,"bob@example.com":)" + bobsList + "}";
    local->save(OutboxOwnerRecord::asideKey, stored);
    OutboxOwnerRecord record(*local);
    c.change(record);

    OutboxOwnerRecord after(reopened());
    EXPECT_EQ(ids(after.setAsideFor("ann@example.com")), c.annAfter);
    EXPECT_EQ(ids(after.setAsideFor("bob@example.com")), std::vector<std::string>{"b1"});
    // The unknown punch "a2" is not lost: the list is kept whole, with whose it was.
    ASSERT_EQ(keptTexts(*local).size(), 1u);
    EXPECT_EQ(boost::json::parse(keptTexts(*local)[0]),
              boost::json::parse(std::string(R"({"ann@example.com":)") + annsPartlyReadable + "}"));
  }
}

TEST_F(OutboxOwnerRecordTest, ReadableListsAreRewrittenWithoutACopy) {
  OutboxOwnerRecord record(*local);
  record.addSetAside("ann@example.com", {punch("a1")});
  record.addSetAside("ann@example.com", {punch("a2"), punch("a1")});
  record.removeSetAside("ann@example.com");
  EXPECT_EQ(local->load(OutboxOwnerRecord::asideKey), std::nullopt);
  EXPECT_EQ(local->load(unreadableKey), std::nullopt);
}

TEST_F(OutboxOwnerRecordTest, DamagedTextsAccumulateRatherThanReplaceEachOther) {
  // A copy an earlier version kept as bare text stays first.
  local->save(unreadableKey, "{\"ann@example.com\":[");
  local->save(OutboxOwnerRecord::asideKey, "not json");
  OutboxOwnerRecord(*local).addSetAside("ann@example.com", {punch("a1")});
  local->save(OutboxOwnerRecord::asideKey, "[\"an array\"]");
  OutboxOwnerRecord(reopened()).addSetAside("bob@example.com", {punch("b1")});

  EXPECT_EQ(keptTexts(*local),
            (std::vector<std::string>{"{\"ann@example.com\":[", "not json", "[\"an array\"]"}));
  // The punches set aside after the damage are there.
  EXPECT_EQ(ids(OutboxOwnerRecord(*local).setAsideFor("bob@example.com")),
            std::vector<std::string>{"b1"});
}

TEST_F(OutboxOwnerRecordTest, ANumberBeyondADoublesRangeInAnotherListCostsNothing) {
  // Boost.JSON reads 1e400 as infinity; the record must still be written as text that reads.
  local->save(OutboxOwnerRecord::asideKey,
              R"({"bob@example.com":[{"id":"b1","type":"start","occurredAt":)"
              R"("2024-03-04T09:00:00.000Z","status":"pending","attempts":0,"x":1e400}]})");
  OutboxOwnerRecord(*local).addSetAside("ann@example.com", {punch("a1")});
  OutboxOwnerRecord after(reopened());
  EXPECT_EQ(ids(after.setAsideFor("ann@example.com")), std::vector<std::string>{"a1"});
  EXPECT_EQ(ids(after.setAsideFor("bob@example.com")), std::vector<std::string>{"b1"});
}

}  // namespace
}  // namespace zelk::tracker
