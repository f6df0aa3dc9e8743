#include "service_test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zelk::service {
namespace {

using testing::runServiceCommand;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Whether the user "nobody" can read the file (or list the folder).
bool nobodyCanRead(const std::string& path) {
  const std::string command =
      "setpriv --reuid=nobody --regid=nogroup --clear-groups -- sh -c 'cat \"$0\" || ls \"$0\"' "
      "\"" +
      path + "\" >/dev/null 2>&1";
  return WEXITSTATUS(std::system(command.c_str())) == 0;
}

struct TempFolder {
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelk-private-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

TEST(DatabaseFiles, AreTheServiceUsersAloneWhoeverMadeTheFolderAndTheFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  TempFolder scratch;
  // A folder and files as an earlier version left them, open to everybody.
  const std::string folder = scratch.path + "/data", db = folder + "/service.db";
  ASSERT_EQ(runServiceCommand({"add-user", "--db", db, "--email", "ann@example.com", "--password",
                               "ann-secret-1", "--hash-limits", "min"}),
            0);
  chmod(scratch.path.c_str(), 0755);
  chmod(folder.c_str(), 0755);
  chmod(db.c_str(), 0644);
  std::ofstream(db + "-journal").close();
  chmod((db + "-journal").c_str(), 0644);
  ASSERT_TRUE(nobodyCanRead(db));  // the hole, as it was

  ServiceProcess service({.dbPath = db});
  service.signIn("ann@example.com", "ann-secret-1");  // the -wal and -shm files exist while it runs
  EXPECT_EQ(modeOf(folder), 0700u);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    EXPECT_EQ(modeOf(db + suffix), 0600u) << suffix;
    EXPECT_FALSE(nobodyCanRead(db + suffix)) << suffix;
  }
  EXPECT_FALSE(nobodyCanRead(folder));

  // A fresh database in a folder that does not exist yet.
  const std::string fresh = scratch.path + "/new/deeper/service.db";
  ASSERT_EQ(runServiceCommand({"add-user", "--db", fresh, "--email", "bob@example.com",
                               "--password", "bob-secret-1", "--hash-limits", "min"}),
            0);
  EXPECT_EQ(modeOf(scratch.path + "/new/deeper"), 0700u);
  EXPECT_EQ(modeOf(fresh), 0600u);
}

TEST(DatabaseFiles, AFolderSharedWithOtherUsersIsRefused) {
  TempFolder scratch;
  chmod(scratch.path.c_str(), 01777);  // as /tmp is
  EXPECT_EQ(
      runServiceCommand({"add-user", "--db", scratch.path + "/service.db", "--email",
                         "ann@example.com", "--password", "ann-secret-1", "--hash-limits", "min"}),
      1);
  EXPECT_FALSE(std::filesystem::exists(scratch.path + "/service.db"));
}

}  // namespace
}  // namespace zelk::service
