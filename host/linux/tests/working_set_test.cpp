/*
 * Checks the parsing of smaps text and the release of resident file pages, first on a fixed text
 * and then on real mappings of the test process. The fixture maps a temporary file privately; the
 * tests touch pages, call releaseFilePages and measure again through the same parser. Pages may go
 * only if the file can give their bytes back, so the tests compare contents as well as residency.
 */
#include "host/linux/working_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace zelk::host {
namespace {

TEST(WorkingSet, ReadsEachMappingWithWhatDecidesItsRelease) {
  const auto mappings = parseSmaps(
      "7f10a0000000-7f10a0200000 r-xp 00001000 08:01 4242   /usr/lib/libwebkit.so\n"
      "Size:               2048 kB\n"
      "Rss:                 812 kB\n"
      "Anonymous:             0 kB\n"
      "Locked:                0 kB\n"
      "VmFlags: rd ex mr mw me\n"
      "7f10a0200000-7f10a0210000 r--p 00201000 08:01 4242   /usr/lib/libwebkit.so\n"
      "Rss:                  64 kB\n"
      "Anonymous:            64 kB\n"
      "7f10a0210000-7f10a0220000 rw-p 00211000 08:01 4242   /usr/lib/libwebkit.so\n"
      "Rss:                  16 kB\n"
      "Anonymous:             4 kB\n"
      "55d000000000-55d000021000 rw-p 00000000 00:00 0      [heap]\n"
      "Rss:                 132 kB\n"
      "Anonymous:           132 kB\n"
      "7f10a1000000-7f10a1001000 r--s 00000000 00:05 77     /memfd:fonts (deleted)\n"
      "Rss:                   4 kB\n"
      "Anonymous:             0 kB\n"
      "Locked:                4 kB\n");
  ASSERT_EQ(mappings.size(), 5u);
  EXPECT_EQ(mappings[0].start, 0x7f10a0000000u);
  EXPECT_EQ(mappings[0].end, 0x7f10a0200000u);
  EXPECT_EQ(mappings[0].residentKb, 812u);

  struct Case {
    const char* what;
    bool released;
  };
  // Cases pair with mappings by index, so both lists must keep the same order. The second mapping
  // is read-only, yet 64 of its 64 resident kB are anonymous; the last has none anonymous but 4 kB
  // locked.
  const Case cases[] = {
      {"code, only the file's bytes", true},
      {"read-only data the loader relocated", false},
      {"writable data", false},
      {"the heap", false},
      {"a locked mapping", false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(holdsOnlyFileBytes(mappings[i]), cases[i].released) << cases[i].what;
}

// What /proc says is resident of the mapping that starts at `start`.
std::size_t residentKb(const void* start) {
  std::ifstream file("/proc/self/smaps");
  const std::string smaps{std::istreambuf_iterator<char>(file), {}};
  // Matches only a mapping that begins exactly at `start`; with no match the result is 0, the same
  // as for a mapping with nothing resident.
  for (const auto& mapping : parseSmaps(smaps))
    if (mapping.start == reinterpret_cast<std::uintptr_t>(start)) return mapping.residentKb;
  return 0;
}

class WorkingSetRelease : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zelk-working-set-XXXXXX";
    fd_ = mkstemp(name);
    ASSERT_GE(fd_, 0);
    // The open descriptor keeps the file alive without its name, so nothing stays in /tmp even
    // when a later assertion fails.
    unlink(name);
    std::string bytes(size_, '\0');
    // No byte is zero, so pages that came back empty would change the sums: offset 0 holds 'a',
    // offset 4096 holds 'o' (4096 % 26 = 14).
    for (std::size_t i = 0; i < size_; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(write(fd_, bytes.data(), size_), static_cast<ssize_t>(size_));
  }
  void TearDown() override { close(fd_); }

  char* map(int protection) {
    void* at = mmap(nullptr, size_, protection, MAP_PRIVATE, fd_, 0);
    EXPECT_NE(at, MAP_FAILED);
    return static_cast<char*>(at);
  }

  const std::size_t size_ = 64 * 4096;
  int fd_ = -1;
};

TEST_F(WorkingSetRelease, DropsReadOnlyFilePagesThatComeBackWithTheirBytes) {
  char* code = map(PROT_READ);
  long sum = 0;
  // One read per 4096-byte page is enough to bring it in.
  for (std::size_t i = 0; i < size_; i += 4096) sum += code[i];
  ASSERT_GT(residentKb(code), 0u);

  EXPECT_GT(releaseFilePages(), 0u);
  // Must come before the second loop, whose reads bring the pages back in.
  EXPECT_EQ(residentKb(code), 0u);
  long again = 0;
  for (std::size_t i = 0; i < size_; i += 4096) again += code[i];
  EXPECT_EQ(again, sum);
  munmap(code, size_);
}

TEST_F(WorkingSetRelease, KeepsWhatTheProcessWroteInAPrivateCopy) {
  char* data = map(PROT_READ | PROT_WRITE);
  data[0] = 'Z';
  char* relocated = map(PROT_READ | PROT_WRITE);
  relocated[4096] = 'R';
  // Now its permissions match those of untouched file data; only the anonymous count still shows
  // the written page.
  ASSERT_EQ(mprotect(relocated, size_, PROT_READ), 0);  // as the loader leaves relocated data

  releaseFilePages();
  EXPECT_EQ(data[0], 'Z');
  EXPECT_EQ(relocated[4096], 'R');
  EXPECT_GT(residentKb(relocated), 0u);
  munmap(data, size_);
  munmap(relocated, size_);
}

}  // namespace
}  // namespace zelk::host
