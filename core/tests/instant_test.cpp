/*
 * Checks reading and writing of instants against one fixed moment, written in several notations
 * that must all give the same millisecond count. Parsing runs as a parameterized suite, one named
 * test per table row, so a failure points to its notation. The remaining tests cover formatting,
 * the round trip between both directions, and what an Instant keeps of the value it was built
 * from.
 */
#include "core/instant.h"

#include <gtest/gtest.h>

namespace zelk::core {
namespace {

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. An empty ms means the text must be refused.
struct ParseRow {
  const char* name;
  const char* text;
  std::optional<EpochMs> ms;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseRow; without it a row would be printed as raw bytes.
void PrintTo(const ParseRow& r, std::ostream* os) {
  *os << r.name;
}

// 2024-03-04T09:05:00Z
constexpr EpochMs base = 1709543100000;

// An offset is subtracted to reach UTC: 04:05 at -0500 is 09:05, and 23:05 at -10:00 is 09:05 on
// the next day.
const ParseRow parseRows[] = {
    {"utc_with_millis", "2024-03-04T09:05:00.000Z", base},
    {"utc_without_seconds", "2024-03-04T09:05Z", base},
    {"fraction_cut_to_millis", "2024-03-04T09:05:00.123987Z", base + 123},
    {"short_fraction_scaled", "2024-03-04T09:05:00.5Z", base + 500},
    {"offset_with_colon", "2024-03-04T10:05:00+01:00", base},
    {"offset_without_colon", "2024-03-04T04:05:00-0500", base},
    {"offset_hours_only", "2024-03-04T11:05:00+02", base},
    {"offset_crosses_date", "2024-03-03T23:05:00-10:00", base},
    {"space_separator", "2024-03-04 09:05:00Z", base},
    {"leap_day", "2024-02-29T00:00:00Z", 1709164800000},
    {"before_epoch", "1969-12-31T23:59:59.999Z", -1},
    {"no_offset", "2024-03-04T09:05:00", std::nullopt},
    {"date_only", "2024-03-04", std::nullopt},
    {"empty", "", std::nullopt},
    {"garbage", "yesterday", std::nullopt},
    {"month_13", "2024-13-04T09:05:00Z", std::nullopt},
    {"february_30", "2024-02-30T09:05:00Z", std::nullopt},
    {"hour_24", "2024-03-04T24:00:00Z", std::nullopt},
    {"minute_60", "2024-03-04T09:60:00Z", std::nullopt},
    {"offset_hour_24", "2024-03-04T09:05:00+24:00", std::nullopt},
    {"trailing_text", "2024-03-04T09:05:00Zjunk", std::nullopt},
    {"dot_without_digits", "2024-03-04T09:05:00.Z", std::nullopt},
};

class ParseInstant : public testing::TestWithParam<ParseRow> {};

TEST_P(ParseInstant, ReadsIsoTextToEpochMilliseconds) {
  EXPECT_EQ(parseInstant(GetParam().text), GetParam().ms) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Rows, ParseInstant, testing::ValuesIn(parseRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatInstant, WritesUtcWithMillisecondsAndZ) {
  EXPECT_EQ(formatInstant(base), "2024-03-04T09:05:00.000Z");
  EXPECT_EQ(formatInstant(base + 7), "2024-03-04T09:05:00.007Z");
  EXPECT_EQ(formatInstant(0), "1970-01-01T00:00:00.000Z");
  // One millisecond before the epoch must borrow from the previous day; division that truncates
  // toward zero would get this wrong.
  EXPECT_EQ(formatInstant(-1), "1969-12-31T23:59:59.999Z");
}

TEST(FormatInstant, RoundTripsThroughParse) {
  // The last value is 2099-12-31T23:59:59.999Z, far beyond what 32-bit seconds can hold.
  for (EpochMs ms : {EpochMs{0}, base, base + 999, EpochMs{4102444799999}})
    EXPECT_EQ(parseInstant(formatInstant(ms)), ms);
}

TEST(Instant, AcceptsMillisecondsOrText) {
  EXPECT_EQ(Instant(base).ms(), base);
  // A literal 0 could also convert to a null const char*; the integral template is the exact match
  // and wins, so this is the epoch and not empty text.
  EXPECT_EQ(Instant(0).ms(), 0);
  EXPECT_EQ(Instant("2024-03-04T10:05:00+01:00").ms(), base);
  EXPECT_EQ(Instant(std::string("2024-03-04T09:05Z")).ms(), base);
}

TEST(Instant, KeepsTextAsGivenAndWritesMillisecondsAsUtc) {
  EXPECT_EQ(Instant("2024-03-04T10:05:00+01:00").text(), "2024-03-04T10:05:00+01:00");
  EXPECT_EQ(Instant(base).text(), "2024-03-04T09:05:00.000Z");
}

TEST(Instant, UnreadableTextHasNoValue) {
  Instant bad("not a time");
  EXPECT_FALSE(bad.valid());
  EXPECT_EQ(bad.ms(), std::nullopt);
  // The text survives a failed parse, so callers can still show or pass on what they were given.
  EXPECT_EQ(bad.text(), "not a time");
  // A null pointer is read as empty text, which does not parse.
  EXPECT_FALSE(Instant(static_cast<const char*>(nullptr)).valid());
}

}  // namespace
}  // namespace zelk::core
