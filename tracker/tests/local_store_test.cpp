#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tracker/sqlite_local_store.h"
#include "tracker/tests/temp_dir.h"

namespace zelk::tracker {
namespace {

using testing::TempDir;

class SqliteLocalStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path file = dir.path() / "data" / "zelk" / "local.db";
};

TEST_F(SqliteLocalStoreTest, KeepsTextsAcrossReopeningTheFile) {
  const std::string awkward = std::string("quote \" backslash \\ newline \n nul ") + '\0' +
                              " end, \xC3\xA9t\xC3\xA9 \xF0\x9F\x95\x98";
  {
    SqliteLocalStore store(file);
    store.save("zelk.outbox.v1", "[]");
    store.save("zelk.deviceId", "first");
    store.save("zelk.deviceId", "second");  // a save replaces the old value
    store.save("zelk.awkward", awkward);
    store.save("zelk.empty", "");
    store.save("'; DROP TABLE local_values; --", "keys are data, not SQL");
  }
  ASSERT_TRUE(std::filesystem::exists(file)) << "the missing folders are created";

  SqliteLocalStore store(file);
  EXPECT_EQ(store.load("zelk.outbox.v1"), "[]");
  EXPECT_EQ(store.load("zelk.deviceId"), "second");
  EXPECT_EQ(store.load("zelk.awkward"), awkward);
  EXPECT_EQ(store.load("zelk.empty"), "");
  EXPECT_EQ(store.load("'; DROP TABLE local_values; --"), "keys are data, not SQL");
  EXPECT_EQ(store.load("zelk.reminders.v1"), std::nullopt);

  store.remove("zelk.deviceId");
  store.remove("zelk.never.saved");
  EXPECT_EQ(store.load("zelk.deviceId"), std::nullopt);
  EXPECT_EQ(store.load("zelk.outbox.v1"), "[]");
}

TEST_F(SqliteLocalStoreTest, TwoHandlesOnOneFileSeeEachOthersWrites) {
  SqliteLocalStore first(file);
  SqliteLocalStore second(file);

  first.save("k", "from first");
  EXPECT_EQ(second.load("k"), "from first");
  second.save("k", "from second");
  EXPECT_EQ(first.load("k"), "from second");
  first.remove("k");
  EXPECT_EQ(second.load("k"), std::nullopt);
}

TEST_F(SqliteLocalStoreTest, SaveWaitsForAnotherWriterInsteadOfFailing) {
  SqliteLocalStore store(file);
  store.save("k", "before");

  // Another connection holds the write lock for a moment, as a second process would.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread releaser([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });

  EXPECT_EQ(store.load("k"), "before") << "a reader does not wait for the writer";
  EXPECT_NO_THROW(store.save("k", "after"));
  releaser.join();
  sqlite3_close(other);
  EXPECT_EQ(store.load("k"), "after");
}

TEST_F(SqliteLocalStoreTest, SaveThatReturnedSurvivesTheProcessBeingKilled) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    SqliteLocalStore store(file);
    store.save("zelk.outbox.v1", "[\"kept\"]");
    _exit(0);  // no destructor, no close, no checkpoint
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  SqliteLocalStore store(file);
  EXPECT_EQ(store.load("zelk.outbox.v1"), "[\"kept\"]");
}

TEST_F(SqliteLocalStoreTest, UnusableFileReadsAsAbsentAndWritesThrow) {
  struct Case {
    const char* name;
    void (*spoil)(const std::filesystem::path& file);
  };
  const Case cases[] = {
      {"file is not a database",
       [](const std::filesystem::path& file) {
         std::filesystem::create_directories(file.parent_path());
         std::ofstream(file) << "this text was never a database, whatever its name says\n";
       }},
      {"folder cannot be created",
       [](const std::filesystem::path& file) {
         // A plain file where the folder should be.
         std::filesystem::create_directories(file.parent_path().parent_path());
         std::ofstream(file.parent_path()) << "in the way";
       }},
      {"the path is a folder",
       [](const std::filesystem::path& file) { std::filesystem::create_directories(file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    const std::filesystem::path spoilt = scratch.path() / "zelk" / "local.db";
    c.spoil(spoilt);

    SqliteLocalStore store(spoilt);  // opening never throws
    EXPECT_EQ(store.load("zelk.outbox.v1"), std::nullopt);
    try {
      store.save("zelk.outbox.v1", "[]");
      ADD_FAILURE() << "save returned although nothing was written";
    } catch (const LocalStoreError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("Could not save on this PC: ", 0), 0u)
          << error.what();
    }
    EXPECT_THROW(store.remove("zelk.outbox.v1"), LocalStoreError);
  }
}

TEST_F(SqliteLocalStoreTest, RetriesOpeningAtTheNextWrite) {
  // The folder's place is taken when the store starts, and freed later.
  std::filesystem::create_directories(file.parent_path().parent_path());
  std::ofstream(file.parent_path()) << "in the way";
  SqliteLocalStore store(file);
  EXPECT_THROW(store.save("k", "v"), LocalStoreError);

  std::filesystem::remove(file.parent_path());
  store.save("k", "v");
  EXPECT_EQ(store.load("k"), "v");
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  void set(const char* name, const char* value) {
    remember(name);
    if (value == nullptr)
      unsetenv(name);
    else
      setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  void remember(const char* name) {
    for (const auto& entry : saved_)
      if (entry.first == name) return;
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DefaultLocalStorePath, FollowsTheDataDirectorySettings) {
  struct Case {
    const char* zelkDataDir;
    const char* xdgDataHome;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/srv/demo", "/x/data", "/home/ana", "/srv/demo/local.db"},
      {nullptr, "/x/data", "/home/ana", "/x/data/zelk/local.db"},
      {"", "/x/data", "/home/ana", "/x/data/zelk/local.db"},
      {nullptr, nullptr, "/home/ana", "/home/ana/.local/share/zelk/local.db"},
      {nullptr, "", "/home/ana", "/home/ana/.local/share/zelk/local.db"},
      {nullptr, "relative/data", "/home/ana", "/home/ana/.local/share/zelk/local.db"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment environment;
    environment.set("ZELK_DATA_DIR", c.zelkDataDir);
    environment.set("XDG_DATA_HOME", c.xdgDataHome);
    environment.set("HOME", c.home);
    EXPECT_EQ(defaultLocalStorePath(), std::filesystem::path(c.expected))
        << (c.zelkDataDir ? c.zelkDataDir : "-") << " " << (c.xdgDataHome ? c.xdgDataHome : "-");
  }
}

}  // namespace
}  // namespace zelk::tracker
