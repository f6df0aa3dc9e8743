// The vault's limit, the tooltip cut and the launch argument: the three places where text
// from outside meets a fixed size or an exact comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/launch_arguments.h"
#include "host/common/openable_address.h"
#include "host/common/utf16_text.h"
#include "host/common/vault_limit.h"

namespace zelk::host {
namespace {

// times counts pieces, not bytes: repeat(euro, 1280) is 3840 bytes long but 1280 UTF-16 units.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string grinning = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
const std::string euro = "\xE2\x82\xAC";          // U+20AC, one unit in three bytes

TEST(VaultLimit, CountsUtf16UnitsWithNonBmpCharactersAsTwo) {
  struct Case {
    const char* what;
    std::string token;
    bool fits;
  };
  // The limit is 1280 units, tested on both sides. One non-BMP character after 1279 letters gives
  // 1279 + 2 = 1281 and is refused, while after 1278 it gives exactly 1280 and fits. Text that is
  // not valid UTF-8 is refused whatever its length.
  const std::vector<Case> cases{
      {"empty", "", true},
      {"1280 ascii", std::string(1280, 'a'), true},
      {"1281 ascii", std::string(1281, 'a'), false},
      {"1280 three-byte characters", repeat(euro, 1280), true},
      {"1281 three-byte characters", repeat(euro, 1281), false},
      {"640 non-BMP = 1280 units", repeat(grinning, 640), true},
      {"640 non-BMP + 1 = 1281 units", repeat(grinning, 640) + "a", false},
      {"1279 + one non-BMP = 1281 units", std::string(1279, 'a') + grinning, false},
      {"1278 + one non-BMP = 1280 units", std::string(1278, 'a') + grinning, true},
      {"invalid UTF-8", "ab\xff", false},
      {"encoded surrogate", "\xED\xA0\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The function returns a reason for refusal, so an empty optional means the token fits.
    EXPECT_EQ(!vaultLimitRejection(c.token), c.fits);
  }
  // The message states the limit in bytes: 1280 units of two bytes each are 2560.
  EXPECT_NE(vaultLimitRejection(std::string(1281, 'a'))->find("2560"), std::string::npos);
}

TEST(TooltipCut, KeepsWholeCharactersWithinTheField) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t units;
    std::string expected;
  };
  const std::string long200 = repeat("0123456789", 20);
  // In the straddling row 127 units are used and the pair needs two, making 129, so the cut falls
  // before it. The "y" after it is dropped as well, although one unit is free, because the result
  // is a leading part and skips nothing.
  const std::vector<Case> cases{
      {"short text unchanged", "Zelk · Working 2h 07m", 128, "Zelk · Working 2h 07m"},
      {"200 characters to the first 128", long200, 128, long200.substr(0, 128)},
      {"exactly the field", std::string(128, 'x'), 128, std::string(128, 'x')},
      {"a pair that fits", std::string(126, 'x') + grinning, 128, std::string(126, 'x') + grinning},
      {"a pair that would straddle the end is left out", std::string(127, 'x') + grinning + "y",
       128, std::string(127, 'x')},
      {"a field of 127 (with room for a terminator)", std::string(130, 'x'), 127,
       std::string(127, 'x')},
      {"multi-byte characters count once", repeat(euro, 130), 128, repeat(euro, 128)},
      {"zero field", "abc", 0, ""},
      {"invalid bytes become U+FFFD",
       "a\xff"
       "b",
       128,
       "a\xEF\xBF\xBD"
       "b"},
      {"a truncated sequence at the end", "ab\xE2\x82", 128, "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string cut = cutToUtf16Units(c.text, c.units);
    EXPECT_EQ(cut, c.expected);
    EXPECT_TRUE(isValidUtf8(cut));
    // utf16Length gives nullopt for invalid text, so this dereference relies on the cut being
    // valid UTF-8, which the line above checks.
    EXPECT_LE(*utf16Length(cut), c.units);
  }
}

TEST(LaunchArguments, OnlyTheExactFlagCounts) {
  struct Case {
    std::vector<std::string> arguments;
    bool autostarted;
  };
  // The flag must match byte for byte: other case, a value, a leading space or trailing bytes all
  // fail. The explicit length 15 covers the 13 characters of the flag, the NUL and the "x";
  // without it the string would end at the NUL and match.
  const std::vector<Case> cases{
      {{"/usr/bin/zelk"}, false},
      {{"/usr/bin/zelk", "--autostarted"}, true},
      {{"/usr/bin/zelk", "--other", "--autostarted"}, true},
      {{"/usr/bin/zelk", "--AUTOSTARTED"}, false},
      {{"/usr/bin/zelk", "--autostarted=1"}, false},
      {{"/usr/bin/zelk", " --autostarted"}, false},
      {{"/usr/bin/zelk", "--autostarted\xff"}, false},
      {{"/usr/bin/zelk", std::string("--autostarted\0x", 15)}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(wasAutostarted(c.arguments), c.autostarted);
}

TEST(OpenableAddress, OnlyWebMailAndTelephoneSchemes) {
  for (std::string_view url :
       {"https://x.example", "http://localhost:3000", "HTTPS://X", "mailto:a@b.c", "tel:+49"})
    EXPECT_TRUE(isOpenableAddress(url)) << url;
  // A leading space is not trimmed away, and "https" without its colon is not a scheme.
  for (std::string_view url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "zelk://x",
                               " https://x", "https", "", "ms-settings:"})
    EXPECT_FALSE(isOpenableAddress(url)) << url;
}

}  // namespace
}  // namespace zelk::host
