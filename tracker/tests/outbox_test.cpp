/*
 * Checks how a list of punches becomes stored text and comes back, and that text the outbox cannot
 * account for is kept instead of lost. The list lives under zelk.outbox.v1, and texts moved out of
 * its way collect under a second key as a JSON array of strings. Loading only reads; the next save
 * moves a doubtful text to the second key and replaces the list. The tests use either a SQLite
 * file in a fresh folder or an in-memory store whose text can be planted and whose writes can be
 * made to fail.
 */
#include "tracker/outbox.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "tracker/memory_local_store.h"
#include "tracker/sqlite_local_store.h"
#include "tracker/tests/temp_dir.h"

namespace zelk::tracker {
namespace {

using core::PunchAction;

// The texts kept under the set-aside key, oldest first.
std::vector<std::string> setAside(LocalStore& store) {
  std::vector<std::string> texts;
  // A missing key means nothing was set aside and gives an empty vector, so tests can compare with
  // a plain list.
  std::optional<std::string> kept = store.load("zelk.outbox.v1.unreadable");
  if (!kept) return texts;
  const boost::json::value list = boost::json::parse(*kept);
  for (const boost::json::value& text : list.as_array()) texts.emplace_back(text.as_string());
  return texts;
}

// Fields not passed keep their defaults, which store as pending with zero attempts and no code.
OutboxEntry entry(std::string id, PunchAction type, std::string occurredAt) {
  OutboxEntry made;
  made.id = std::move(id);
  made.type = type;
  made.occurredAt = std::move(occurredAt);
  return made;
}

class OutboxStoreTest : public ::testing::Test {
 protected:
  // Declared before the store, because members are destroyed in reverse order: the store goes
  // first, then its folder.
  testing::TempDir dir;
  SqliteLocalStore local{dir.path() / "local.db"};
};

TEST_F(OutboxStoreTest, WritesEachEntryInItsFixedShape) {
  struct Case {
    const char* name;
    OutboxEntry entry;
    const char* stored;
  };
  OutboxEntry confirmed = entry("e2", PunchAction::Start, "2024-03-04T13:00:00.000Z");
  confirmed.confirmNewSession = true;
  OutboxEntry conflict = entry("e3", PunchAction::Start, "2024-03-04T08:05:00.000Z");
  conflict.status = OutboxStatus::Conflict;
  conflict.attempts = 1;
  conflict.code = "SESSION_OPEN_ELSEWHERE";
  OutboxEntry conflictWithoutCode = conflict;
  conflictWithoutCode.code.reset();
  // The code is set on an entry that stays pending, so it must not show up in the stored text.
  OutboxEntry pendingWithCode = entry("e4", PunchAction::End, "2024-03-04T17:00:00.000Z");
  pendingWithCode.code = "STALE";
  pendingWithCode.attempts = 12;

  // The texts are compared character by character, so field order counts too: confirmNewSession
  // sits between occurredAt and status, and is left out when false.
  const Case cases[] = {
      {"a fresh punch", entry("e1", PunchAction::Break, "2024-03-04T10:00:00.000Z"),
       R"([{"id":"e1","type":"break","occurredAt":"2024-03-04T10:00:00.000Z","status":"pending","attempts":0}])"},
      {"a confirmed second start", confirmed,
       R"([{"id":"e2","type":"start","occurredAt":"2024-03-04T13:00:00.000Z","confirmNewSession":true,"status":"pending","attempts":0}])"},
      {"a conflict with its code", conflict,
       R"([{"id":"e3","type":"start","occurredAt":"2024-03-04T08:05:00.000Z","status":"conflict","attempts":1,"code":"SESSION_OPEN_ELSEWHERE"}])"},
      {"a conflict without a code", conflictWithoutCode,
       R"([{"id":"e3","type":"start","occurredAt":"2024-03-04T08:05:00.000Z","status":"conflict","attempts":1}])"},
      {"a code is written on conflicts only", pendingWithCode,
       R"([{"id":"e4","type":"end","occurredAt":"2024-03-04T17:00:00.000Z","status":"pending","attempts":12}])"},
  };
  OutboxStore outbox(local);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outbox.save({c.entry});
    EXPECT_EQ(local.load("zelk.outbox.v1"), c.stored);
  }
  // An empty list is written as [] and does not remove the key.
  outbox.save({});
  EXPECT_EQ(local.load("zelk.outbox.v1"), "[]");
}

TEST_F(OutboxStoreTest, LoadsWhatAnEarlierRunSavedInTheSameOrder) {
  OutboxEntry conflict = entry("c", PunchAction::Start, "2024-03-04T08:05:00.000Z");
  conflict.status = OutboxStatus::Conflict;
  conflict.attempts = 1;
  conflict.code = "SESSION_OPEN_ELSEWHERE";
  conflict.correctionKey = "k-1";  // a correction was asked for it
  OutboxEntry confirmed = entry("a", PunchAction::Start, "2024-03-04T13:00:00.000Z");
  confirmed.confirmNewSession = true;
  confirmed.attempts = 4;
  // Neither the ids (z, c, m, a) nor the times (10:00, 08:05, 10:30, 13:00) are sorted, so any
  // reordering on the way would show.
  const std::vector<OutboxEntry> saved = {
      entry("z", PunchAction::Break, "2024-03-04T10:00:00.000Z"), conflict,
      entry("m", PunchAction::Resume, "2024-03-04T10:30:00.000Z"), confirmed};
  OutboxStore(local).save(saved);

  SqliteLocalStore reopened(dir.path() / "local.db");
  EXPECT_EQ(OutboxStore(reopened).load(), saved);
}

TEST_F(OutboxStoreTest, UnreadableTextLoadsWhatCanBeReadAndIsSetAsideAtTheNextSave) {
  const std::string good1 =
      R"({"id":"g1","type":"start","occurredAt":"2024-03-04T08:00:00.000Z","status":"pending","attempts":2})";
  // Its time carries the offset +01:00 instead of Z, which still counts as readable.
  const std::string good2 =
      R"({"id":"g2","type":"break","occurredAt":"2024-03-04T10:00:00+01:00","status":"conflict","attempts":1,"code":"X"})";
  struct Case {
    const char* name;
    // nullopt leaves the key absent, which is a different case from an empty text.
    std::optional<std::string> stored;
    std::vector<std::string> loadedIds;
    bool setAside;
  };
  // One bad entry is enough to set the whole text aside, while its good neighbours still load. Bad
  // here means a bare number, a missing id, an unknown type or status, a time that does not parse,
  // or negative attempts.
  const Case cases[] = {
      {"nothing stored", std::nullopt, {}, false},
      {"empty text", "", {}, false},
      {"an empty list", "[]", {}, false},
      {"not JSON", "[{\"id\":", {}, true},
      {"not a list", R"({"id":"g1"})", {}, true},
      {"a bare number", "42", {}, true},
      {"an unknown punch among good ones",
       "[" + good1 +
           R"(,{"id":"u","type":"teleport","occurredAt":"2024-03-04T09:00:00.000Z","status":"pending","attempts":0},)" +
           good2 + "]",
       {"g1", "g2"},
       true},
      {"entries that cannot be read",
       "[" + good1 +
           R"(,7,{"type":"end","occurredAt":"2024-03-04T09:00:00.000Z","status":"pending","attempts":0})"
           R"(,{"id":"s","type":"end","occurredAt":"2024-03-04T09:00:00.000Z","status":"sent","attempts":0})"
           R"(,{"id":"t","type":"end","occurredAt":"yesterday","status":"pending","attempts":0})"
           R"(,{"id":"n","type":"end","occurredAt":"2024-03-04T09:00:00.000Z","status":"pending","attempts":-1}])",
       {"g1"},
       true},
      {"all entries readable", "[" + good1 + "," + good2 + "]", {"g1", "g2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryLocalStore memory;
    if (c.stored) memory.values["zelk.outbox.v1"] = *c.stored;
    OutboxStore outbox(memory);

    std::vector<OutboxEntry> loaded = outbox.load();
    std::vector<std::string> ids;
    for (const OutboxEntry& e : loaded) ids.push_back(e.id);
    EXPECT_EQ(ids, c.loadedIds);
    EXPECT_EQ(memory.load("zelk.outbox.v1"), c.stored) << "loading changes nothing stored";

    loaded.push_back(entry("new", PunchAction::End, "2024-03-04T17:00:00.000Z"));
    outbox.save(loaded);
    EXPECT_EQ(memory.load("zelk.outbox.v1"), serializeOutbox(loaded));
    // The stored text is dereferenced only when the case expects it to be set aside, so the case
    // with nothing stored is never read.
    EXPECT_EQ(setAside(memory),
              c.setAside ? std::vector<std::string>{*c.stored} : std::vector<std::string>{});
  }
}

TEST_F(OutboxStoreTest, SetAsideTextsAccumulateAcrossRuns) {
  local.save("zelk.outbox.v1", "garbage from the first run");
  OutboxStore first(local);
  first.load();
  first.save({});
  // A second save must not set the same garbage aside again, or the final list would hold three
  // texts.
  first.save({entry("a", PunchAction::Start, "2024-03-04T08:00:00.000Z")});

  local.save("zelk.outbox.v1", "garbage from the second run");
  OutboxStore second(local);
  EXPECT_TRUE(second.load().empty());
  second.save({});

  EXPECT_EQ(setAside(local), (std::vector<std::string>{"garbage from the first run",
                                                       "garbage from the second run"}));
}

TEST_F(OutboxStoreTest, AListItNeverReadIsSetAsideRatherThanOverwritten) {
  // As when the store could not be read at start-up: this outbox believes it is empty.
  OutboxStore outbox(local);
  EXPECT_TRUE(outbox.load().empty());
  const std::string earlier =
      serializeOutbox({entry("p", PunchAction::Start, "2024-03-04T08:00:00.000Z")});
  // Written through another connection, so the outbox above has no knowledge of it. The text is
  // perfectly readable, yet the next save has to keep it because this outbox never loaded it.
  SqliteLocalStore(dir.path() / "local.db").save("zelk.outbox.v1", earlier);

  outbox.save({entry("q", PunchAction::Break, "2024-03-04T10:00:00.000Z")});
  EXPECT_EQ(setAside(local), std::vector<std::string>{earlier});
}

TEST(OutboxStore, FailedSaveReachesTheCallerAndKeepsTheStoredList) {
  MemoryLocalStore memory;
  OutboxStore outbox(memory);
  const std::vector<OutboxEntry> kept = {
      entry("a", PunchAction::Start, "2024-03-04T08:00:00.000Z")};
  outbox.save(kept);

  memory.failWrites = true;
  EXPECT_THROW(outbox.save({}), LocalStoreError);
  memory.failWrites = false;
  // A new outbox reads the list from the store, so the comparison does not rest on what the first
  // one remembers.
  EXPECT_EQ(OutboxStore(memory).load(), kept);
}

}  // namespace
}  // namespace zelk::tracker
