/*
 * Exercises SqliteLocalStore on real files in temporary folders: values written through one store
 * are read back through another, through a second connection, or after the writing process has
 * ended. Later tests spoil the path or its permissions and check that loads report absence while
 * writes throw LocalStoreError. The POSIX privacy tests compare file modes and, when run as root,
 * also try to read as another user in a forked child. The last tests set environment variables and
 * compare the path from defaultLocalStorePath. Scoped helpers restore the umask and environment,
 * which are process-wide and would otherwise leak into later tests.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
  // Initialised from dir, so it must stay declared after it. The fixture creates neither data nor
  // zelk, which leaves that to the store.
  std::filesystem::path file = dir.path() / "data" / "zelk" / "local.db";
};

TEST_F(SqliteLocalStoreTest, KeepsTextsAcrossReopeningTheFile) {
  // The nul is appended as a single char because a literal converted to std::string stops at its
  // first nul. The bytes after it are UTF-8, with two-byte and four-byte characters.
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
  // Removing a key that has no row must be a quiet no-op; an exception here would fail the test.
  store.remove("zelk.never.saved");
  EXPECT_EQ(store.load("zelk.deviceId"), std::nullopt);
  EXPECT_EQ(store.load("zelk.outbox.v1"), "[]");
}

TEST_F(SqliteLocalStoreTest, TwoHandlesOnOneFileSeeEachOthersWrites) {
  // Both stores stay open throughout, so the test fails if either serves a remembered value or
  // keeps the file locked between calls.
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
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock now rather than at the first write, so it is already held when
  // save is called below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The lock is released from a second thread because the main thread is blocked inside save. That
  // save has to outwait the rest of the 200 ms.
  std::thread releaser([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });

  EXPECT_EQ(store.load("k"), "before") << "a reader does not wait for the writer";
  EXPECT_NO_THROW(store.save("k", "after"));
  // Join before closing: the thread's COMMIT uses this handle.
  releaser.join();
  sqlite3_close(other);
  EXPECT_EQ(store.load("k"), "after");
}

// On Windows the kill test of the punch outbox (punch_crash_test.cpp) shows the same.
#ifndef _WIN32
TEST_F(SqliteLocalStoreTest, SaveThatReturnedSurvivesTheProcessBeingKilled) {
  // The parent opens its store only after the child has ended, because an SQLite connection must
  // not be carried across a fork.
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
#endif

TEST_F(SqliteLocalStoreTest, UnusableFileReadsAsAbsentAndWritesThrow) {
  struct Case {
    const char* name;
    // The lambdas below capture nothing, so they convert to plain function pointers.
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
         // With scratch/zelk/local.db as the path, this makes scratch/zelk a regular file, so no
         // folder of that name can be made.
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
    // Caught by hand rather than with EXPECT_THROW because the message is checked too.
    try {
      store.save("zelk.outbox.v1", "[]");
      ADD_FAILURE() << "save returned although nothing was written";
    } catch (const LocalStoreError& error) {
      // rfind with position 0 can match only at the start, so this is a prefix test; the reason
      // after the prefix may vary.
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

  // The same store object is used after the obstacle goes, so the next save has to create the
  // folder and open the database itself.
  std::filesystem::remove(file.parent_path());
  store.save("k", "v");
  EXPECT_EQ(store.load("k"), "v");
}

// Owner-only folders and files, as POSIX permissions say it.
#ifndef _WIN32
// Whether another account of this machine could open `path` for reading: a child that has
// given up root for the uid of "nobody" tries. Only root can ask; others get nothing.
std::optional<bool> nobodyCanRead(const std::filesystem::path& path) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: dropping groups and changing the gid need root, which setuid gives up.
    // Keeping root's supplementary groups could let the child read through group permissions.
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
      _exit(2);
    // Exit codes carry the answer to the parent: 0 for readable, 1 for refused, 2 for a child that
    // could not become nobody.
    _exit(open(path.c_str(), O_RDONLY) >= 0 ? 0 : 1);
  }
  int status = 0;
  // A failed fork is tested first, since waitpid(-1) would wait for any child.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    throw std::runtime_error("could not try as nobody");
  // A container that maps no other uid cannot become nobody: the modes are checked anyway.
  if (WEXITSTATUS(status) == 2) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

std::filesystem::perms modeOf(const std::filesystem::path& path) {
  // The mask keeps the sticky, setuid and setgid bits along with the rwx bits, so a mode such as
  // 01777 can be compared whole.
  return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// The process's umask for one test.
class ScopedUmask {
 public:
  // umask returns the previous mask, so one call both sets the new one and saves the old.
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

TEST(SqliteLocalStorePrivacy, OtherUsersCannotReadTheStoreWhoeverMadeItsFolder) {
  using std::filesystem::perms;
  struct Case {
    const char* name;
    bool folderExists;  // as `mkdir -p` leaves it, with a database and logs of an earlier run
    mode_t umask;
  };
  const Case cases[] = {
      {"a folder and files an earlier run left open", true, 022},
      {"no folder yet, under a umask that opens everything", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedUmask mask(c.umask);
    TempDir home;
    // If this folder shut others out, nobodyCanRead would answer false whatever the modes inside
    // it, and the checks below would prove nothing.
    std::filesystem::permissions(home.path(), perms(0755));  // like a home other users may enter
    const auto folder = home.path() / "zelk";
    const auto file = folder / "local.db";
    const auto wal = folder / "local.db-wal", shm = folder / "local.db-shm";

    // An earlier run's connection stays open, so its log and shared-memory files stay too.
    sqlite3* earlier = nullptr;
    if (c.folderExists) {
      std::filesystem::create_directories(folder);
      std::filesystem::permissions(folder, perms(0755));
      ASSERT_EQ(sqlite3_open(file.c_str(), &earlier), SQLITE_OK);
      ASSERT_EQ(
          sqlite3_exec(earlier,
                       "PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1)",
                       nullptr, nullptr, nullptr),
          SQLITE_OK);
      for (const auto& part : {file, wal, shm}) std::filesystem::permissions(part, perms(0644));
      // Confirms that the log really is readable by others beforehand, so the later refusal can be
      // credited to the store.
      if (auto readable = nobodyCanRead(wal)) {
        ASSERT_TRUE(*readable) << "the hole to close";
      }
    }

    SqliteLocalStore store(file);
    store.save("zelk.tokens.v1", R"({"refreshToken":"kept from other users"})");

    EXPECT_EQ(modeOf(folder), perms(0700));
    for (const auto& part : {file, wal, shm}) {
      ASSERT_TRUE(std::filesystem::exists(part)) << part;
      // 077 selects the group and other bits: 0600 leaves none, while 0644 would leave 044.
      EXPECT_EQ(modeOf(part) & perms(077), perms::none) << part;
      if (auto readable = nobodyCanRead(part)) {
        EXPECT_FALSE(*readable) << part;
      }
    }
    EXPECT_EQ(store.load("zelk.tokens.v1"), R"({"refreshToken":"kept from other users"})");
    if (earlier != nullptr) sqlite3_close(earlier);
  }
}

TEST(SqliteLocalStorePrivacy, RefusesAFolderThatIsNotThisUsersAlone) {
  using std::filesystem::perms;
  struct Case {
    const char* name;
    perms mode;
    bool ownedByNobody;
  };
  const Case cases[] = {
      {"shared with everyone, as /tmp is", perms(01777), false},
      {"another user's, even closed", perms(0700), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    const auto folder = scratch.path() / "shared";
    std::filesystem::create_directories(folder);
    // Set separately because create_directories is subject to the umask: under 022, 01777 would
    // lose its write bits for group and others.
    std::filesystem::permissions(folder, c.mode);
    if (c.ownedByNobody) {
      const passwd* nobody = getpwnam("nobody");
      // As root, file modes would not stop the store from writing into this 0700 folder, so the
      // refusal has to come from looking at the owner.
      if (geteuid() != 0 || nobody == nullptr) continue;  // only root can give a folder away
      ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    SqliteLocalStore store(folder / "local.db");
    try {
      store.save("zelk.tokens.v1", "{}");
      ADD_FAILURE() << "saved into a folder other users can open";
    } catch (const LocalStoreError& error) {
      EXPECT_NE(std::string(error.what()).find("choose a folder of your own"), std::string::npos)
          << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "local.db"));
    // Compares the full mode, so a store that tightened the shared folder to 0700 instead of
    // refusing it would fail.
    EXPECT_EQ(modeOf(folder), c.mode) << "the folder is left as it was";
  }
}
#endif

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  void set(const char* name, const char* value) {
    // Must run before the change, or the new value would be saved as the old one.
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
    // Only the first call for a name records it; a second would store a value this object had set
    // and restore that instead of the original.
    for (const auto& entry : saved_)
      if (entry.first == name) return;
    const char* old = std::getenv(name);
    // Copied into a string because a later setenv may invalidate the pointer from getenv. nullopt
    // marks a variable that was unset, so the destructor unsets it again.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

#ifdef _WIN32
TEST(DefaultLocalStorePath, FollowsTheDataDirectorySettings) {
  struct Case {
    const char* zelkDataDir;
    const char* localAppData;
    const char* userProfile;
    const char* expected;
  };
  // The first and second rows show ZELK_DATA_DIR winning over LOCALAPPDATA. The third derives the
  // same folder as the second from USERPROFILE by adding AppData\Local.
  const Case cases[] = {
      {"D:\\demo", "C:\\Users\\ana\\AppData\\Local", "C:\\Users\\ana", "D:\\demo\\local.db"},
      {nullptr, "C:\\Users\\ana\\AppData\\Local", "C:\\Users\\ana",
       "C:\\Users\\ana\\AppData\\Local\\com.ovk.zelk\\local.db"},
      {nullptr, nullptr, "C:\\Users\\ana",
       "C:\\Users\\ana\\AppData\\Local\\com.ovk.zelk\\local.db"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    ScopedEnvironment environment;
    environment.set("ZELK_DATA_DIR", c.zelkDataDir);
    environment.set("LOCALAPPDATA", c.localAppData);
    environment.set("USERPROFILE", c.userProfile);
    EXPECT_EQ(defaultLocalStorePath(), std::filesystem::path(c.expected))
        << (c.zelkDataDir ? c.zelkDataDir : "-") << " " << (c.localAppData ? c.localAppData : "-");
  }
}
#else
TEST(DefaultLocalStorePath, FollowsTheDataDirectorySettings) {
  struct Case {
    const char* zelkDataDir;
    const char* xdgDataHome;
    const char* home;
    const char* expected;
  };
  // ZELK_DATA_DIR holds local.db directly, while XDG_DATA_HOME gets a zelk folder in between. A
  // relative XDG_DATA_HOME is passed over: relative/data yields the path under
  // /home/ana/.local/share.
  const Case cases[] = {
      {"/srv/demo", "/x/data", "/home/ana", "/srv/demo/local.db"},
      {nullptr, "/x/data", "/home/ana", "/x/data/zelk/local.db"},
      {"", "/x/data", "/home/ana", "/x/data/zelk/local.db"},
      {nullptr, nullptr, "/home/ana", "/home/ana/.local/share/zelk/local.db"},
      {nullptr, "", "/home/ana", "/home/ana/.local/share/zelk/local.db"},
      {nullptr, "relative/data", "/home/ana", "/home/ana/.local/share/zelk/local.db"},
  };
  for (const Case& c : cases) {
    // Lives inside the loop so each row's changes are undone before the next. All three variables
    // are set or unset per row, which keeps the machine's own values out of the result.
    ScopedEnvironment environment;
    environment.set("ZELK_DATA_DIR", c.zelkDataDir);
    environment.set("XDG_DATA_HOME", c.xdgDataHome);
    environment.set("HOME", c.home);
    EXPECT_EQ(defaultLocalStorePath(), std::filesystem::path(c.expected))
        << (c.zelkDataDir ? c.zelkDataDir : "-") << " " << (c.xdgDataHome ? c.xdgDataHome : "-");
  }
}
#endif

}  // namespace
}  // namespace zelk::tracker
