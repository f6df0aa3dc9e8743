/*
 * Tests the claim that makes one process the first copy and the hand-over by which later copies
 * reach it. The claim provides a listening socket, and a HandOverListener on it reports messages
 * through this thread's main loop. The sender blocks on another thread meanwhile, so the loop has
 * to run before the sender's future is read.
 */
#include "host/linux/single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "host/common/hand_over.h"
#include "host/linux/hand_over_listener.h"

namespace zelk::host {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// mkdtemp creates the folder with mode 0700, so claimFirstCopy accepts it; the destructor removes
// it with whatever is left inside.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "zelk-si-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs the main loop of this thread until `done` or the limit.
void iterateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Polls without blocking, so the deadline holds even when no event comes. Reaching the limit is
  // not reported: the caller has to check the result itself.
  while (!done() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
}

TEST(SingleInstance, OnlyOneCopyHoldsTheSessionUntilItEnds) {
  TempFolder folder;
  auto first = claimFirstCopy(folder.path());
  ASSERT_TRUE(first);
  EXPECT_FALSE(claimFirstCopy(folder.path()));
  first.reset();
  EXPECT_TRUE(claimFirstCopy(folder.path()));
}

TEST(SingleInstance, FilesAreTheUsersOwnAndNamedFromTheIdentifier) {
  TempFolder folder;
  auto first = claimFirstCopy(folder.path());
  ASSERT_TRUE(first);
  struct stat info {};
  ASSERT_EQ(::stat((folder.path() / "com.ovk.zelk-si").c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // Masks the bits for group and others: mode 0600 gives 0, while 0644 would give 044 and fail.
  EXPECT_EQ(info.st_mode & 077, 0u);
  ASSERT_EQ(::stat((folder.path() / "com.ovk.zelk-si.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(SingleInstance, ASocketLeftByAKilledCopyDoesNotStopTheNextStart) {
  TempFolder folder;
  // A copy killed with SIGKILL leaves its socket file bound to nobody, and its lock file.
  pid_t child = ::fork();
  // The child must leave through _Exit: a normal return would also run its copy of the TempFolder
  // destructor and delete the folder the parent still uses. Exit status 0 tells the parent that
  // the claim was made.
  if (child == 0) {
    auto held = claimFirstCopy(folder.path());
    std::_Exit(held ? 0 : 1);  // no destructors: the files stay as a killed process leaves them
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(fs::exists(folder.path() / "com.ovk.zelk-si"));

  auto next = claimFirstCopy(folder.path());
  ASSERT_TRUE(next);
  std::optional<HandOver> received;
  HandOverListener listener(next->listeningSocket(), [&](const HandOver& h) { received = h; });
  // Sent from another thread because the call blocks for up to 5 s, while the listener needs this
  // thread to run the main loop.
  auto sent = std::async(std::launch::async, [&] {
    return handOverToFirstCopy(folder.path(), encodeHandOver({"/home/u", {"zelk"}}), 5s);
  });
  iterateUntil([&] { return received.has_value(); });
  EXPECT_TRUE(sent.get());
}

TEST(SingleInstance, TheFirstCopyReceivesTheWorkingFolderAndArguments) {
  TempFolder folder;
  auto first = claimFirstCopy(folder.path());
  ASSERT_TRUE(first);
  std::vector<HandOver> received;
  HandOverListener listener(first->listeningSocket(),
                            [&](const HandOver& h) { received.push_back(h); });
  // The last argument is six bytes that are not valid UTF-8, as Linux arguments may be.
  const HandOver message{"/home/u/dir with space",
                         {"/usr/bin/zelk", "--autostarted", std::string("\xff\xfe bad", 6)}};
  auto sent = std::async(std::launch::async, [&] {
    return handOverToFirstCopy(folder.path(), encodeHandOver(message), 5s);
  });
  iterateUntil([&] { return !received.empty(); });
  EXPECT_TRUE(sent.get());
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].workingDirectory, message.workingDirectory);
  ASSERT_EQ(received[0].arguments.size(), 3u);
  EXPECT_EQ(received[0].arguments[1], "--autostarted");
}

TEST(SingleInstance, ManyLaterCopiesAreEachHeard) {
  TempFolder folder;
  auto first = claimFirstCopy(folder.path());
  ASSERT_TRUE(first);
  int received = 0;
  HandOverListener listener(first->listeningSocket(), [&](const HandOver&) { ++received; });
  std::vector<std::future<bool>> copies;
  for (int i = 0; i < 8; ++i)
    copies.push_back(std::async(std::launch::async, [&] {
      // Each thread first has its own claim refused, as a later copy would, and only then hands
      // over; a claim that succeeded would make the result false.
      return !claimFirstCopy(folder.path()) &&
             handOverToFirstCopy(folder.path(), encodeHandOver({"/", {"zelk"}}), 5s);
    }));
  iterateUntil([&] { return received == 8; });
  for (auto& copy : copies) EXPECT_TRUE(copy.get());
  EXPECT_EQ(received, 8);
}

TEST(SingleInstance, AHandOverNobodyAnswersIsAbandonedAtTheLimit) {
  TempFolder folder;
  auto first = claimFirstCopy(folder.path());  // holds the socket but never reads it
  ASSERT_TRUE(first);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(handOverToFirstCopy(folder.path(), encodeHandOver({"/", {"zelk"}}), 300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

TEST(SingleInstance, AFolderOthersCanWriteToIsRefused) {
  TempFolder folder;
  ::chmod(folder.path().c_str(), 0777);
  // Refusal here is an exception, unlike the empty result for a folder already claimed. chmod
  // ignores the umask, so 0777 really lets group and others write.
  EXPECT_THROW(claimFirstCopy(folder.path()), std::runtime_error);
}

}  // namespace
}  // namespace zelk::host
