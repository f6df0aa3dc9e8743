/*
 * Checks the byte form in which a working directory and an argument list are handed over, by
 * encoding one value and decoding both message forms. The message identifier selects how the data
 * is split, and an unknown identifier yields nullopt.
 */
#include "host/common/hand_over.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace zelk::host {
namespace {

TEST(HandOver, CurrentFormRoundTripsAndSplitsAtEachNul) {
  const HandOver handOver{"/home/ana", {"/usr/bin/zelk", "--autostarted", "", "a|b"}};
  const std::string bytes = encodeHandOver(handOver);
  // The s suffix keeps the embedded NULs; a plain literal would end at the first one. The empty
  // argument shows as two NULs in a row.
  EXPECT_EQ(bytes, "/home/ana\0/usr/bin/zelk\0--autostarted\0\0a|b"s);
  EXPECT_EQ(decodeHandOver(handOverMessageId, bytes), handOver);
}

TEST(HandOver, DecodesBothFormsAndIgnoresOtherIdentifiers) {
  struct Case {
    std::uint32_t id;
    std::string data;
    std::optional<HandOver> expected;
  };
  // A trailing NUL still opens a part, so "dir\0" has one empty argument while empty data has
  // none.
  const std::vector<Case> cases{
      {1543, "C:\\Users\\ana\0C:\\Zelk\\zelk.exe"s,
       HandOver{"C:\\Users\\ana", {"C:\\Zelk\\zelk.exe"}}},
      {1543, "", HandOver{"", {}}},
      {1543, "dir\0"s, HandOver{"dir", {""}}},
      // The older form: "|" between the parts, the data ending at its first NUL.
      {1542, "C:\\Users\\ana|zelk.exe|--autostarted\0junk|more"s,
       HandOver{"C:\\Users\\ana", {"zelk.exe", "--autostarted"}}},
      {1542, "only-dir", HandOver{"only-dir", {}}},
      {1542, "\0everything after"s, HandOver{"", {}}},
      // Invalid UTF-8 is replaced, never passed on raw, never fatal.
      {1543, "d\xff\0\xc3\0ok"s, HandOver{"d\xEF\xBF\xBD", {"\xEF\xBF\xBD", "ok"}}},
      {1542, "\xe2\x82|x"s, HandOver{"\xEF\xBF\xBD\xEF\xBF\xBD", {"x"}}},
      {0, "dir\0arg"s, std::nullopt},
      {1544, "dir", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(decodeHandOver(c.id, c.data), c.expected);
  }
}

}  // namespace
}  // namespace zelk::host
