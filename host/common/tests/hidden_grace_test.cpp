/*
 * Checks how the hidden-grace setting is parsed: only a plain whole number that fits is taken, and
 * anything else falls back to 30 seconds.
 */
#include "host/common/hidden_grace.h"

#include <gtest/gtest.h>

namespace zelk::host {
namespace {

using std::chrono::milliseconds;

// Zero is a valid grace, not a missing one; a sign, a unit or a leading space voids the setting.
TEST(HiddenGrace, WholeMillisecondsOrTheStandardHalfMinute) {
  const struct {
    std::optional<std::string_view> setting;
    milliseconds grace;
  } cases[] = {
      {std::nullopt, milliseconds(30'000)}, {"", milliseconds(30'000)},
      {"200", milliseconds(200)},           {"0", milliseconds(0)},
      {"-5", milliseconds(30'000)},         {"5s", milliseconds(30'000)},
      {" 200", milliseconds(30'000)},       {"99999999999999999999", milliseconds(30'000)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hiddenGraceFrom(c.setting), c.grace) << (c.setting ? *c.setting : "(unset)");
}

}  // namespace
}  // namespace zelk::host
