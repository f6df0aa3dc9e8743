/*
 * Checks that day snapshots and token pairs decode from JSON, refuse unusable text with
 * ParseError, and serialize back with the members the program does not read. Most checks go
 * through parse, the accessors and serialize, comparing exact text where member order matters.
 * Numbers too large for a double are the exception to unchanged text: they are replaced by finite
 * ones, after which further round trips are stable.
 */
#include "client/records.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <limits>
#include <string>

#include "client/errors.h"

namespace zelk::client {
namespace {

TEST(DaySnapshot, DecodesWhatTheProgramReadsAndKeepsTheRestInOrder) {
  auto snapshot = DaySnapshot::parse(R"({"zeta":1,"status":"on_break",
    "session":{"id":"s-1","workDate":"2024-03-04","startedAt":"2024-03-04T08:00:00.000Z",
               "endedAt":null,"breaks":[{"startedAt":"2024-03-04T10:00:00Z","endedAt":null}]},
    "serverNow":"2024-03-04T10:05:00.000+01:00","alpha":[true]})");
  EXPECT_EQ(snapshot.status(), core::WorkStatus::OnBreak);
  ASSERT_TRUE(snapshot.session());
  EXPECT_EQ(snapshot.session()->id, "s-1");
  EXPECT_EQ(snapshot.session()->workDate, "2024-03-04");
  EXPECT_FALSE(snapshot.session()->endedAt);
  ASSERT_EQ(snapshot.session()->breaks.size(), 1u);
  EXPECT_FALSE(snapshot.session()->breaks[0].endedAt);
  // The offset is applied: 10:05 at +01:00 is 09:05 UTC.
  EXPECT_EQ(snapshot.serverNow(), *core::parseInstant("2024-03-04T09:05:00.000Z"));
  // The text keeps the original offset and the time without milliseconds, so instants are not
  // rewritten in a normal form; only the whitespace between members goes.
  EXPECT_EQ(
      snapshot.serialize(),
      R"({"zeta":1,"status":"on_break","session":{"id":"s-1","workDate":"2024-03-04",)"
      R"("startedAt":"2024-03-04T08:00:00.000Z","endedAt":null,"breaks":[{"startedAt":)"
      R"("2024-03-04T10:00:00Z","endedAt":null}]},"serverNow":"2024-03-04T10:05:00.000+01:00",)"
      R"("alpha":[true]})");
}

TEST(DaySnapshot, NullSessionIsNoSession) {
  auto snapshot = DaySnapshot::parse(
      R"({"status":"not_started","session":null,"serverNow":"2024-03-04T09:05:00Z"})");
  EXPECT_EQ(snapshot.status(), core::WorkStatus::NotStarted);
  EXPECT_FALSE(snapshot.session());
}

TEST(DaySnapshot, RefusesWhatItCannotRead) {
  // In order: not an object, an unknown status, an unreadable instant, a session without its id
  // and work date, and JSON that breaks off.
  for (const char* text : {
           R"([])",
           R"({"status":"napping","session":null,"serverNow":"2024-03-04T09:05:00Z"})",
           R"({"status":"working","session":null,"serverNow":"yesterday"})",
           R"({"status":"working","session":{"startedAt":"2024-03-04T09:05:00Z"},)"
           R"("serverNow":"2024-03-04T09:05:00Z"})",
           R"({"status":"working")",
       }) {
    EXPECT_THROW(DaySnapshot::parse(text), ParseError) << text;
  }
}

// A number beyond a double's range, in a member the program never reads, reads as infinity;
// the kept record must still be text that reads back, with everything else it held.
TEST(KeptRecords, NumbersBeyondADoublesRangeStillReadBack) {
  // The cases cover a positive and a negative overflow and values nested in lists and objects, so
  // the replacement has to reach every depth.
  for (const std::string extra : {R"("expiresIn":1e400)", R"("n":-4E44444444)",
                                  R"("deep":{"list":[1,2e308,{"x":-1e999}]})"}) {
    auto tokens =
        TokenPair::parse(R"({"accessToken":"a-1",)" + extra + R"(,"refreshToken":"r-1"})");
    auto tokensAgain = TokenPair::parse(tokens.serialize());
    EXPECT_EQ(tokensAgain.accessToken(), "a-1") << extra;
    EXPECT_EQ(tokensAgain.refreshToken(), "r-1") << extra;
    // The first pass may change the number's text; the second must change nothing.
    EXPECT_EQ(tokensAgain.serialize(), tokens.serialize()) << "stable from then on";

    auto snapshot = DaySnapshot::parse(R"({"status":"working","session":null,)" + extra +
                                       R"(,"serverNow":"2024-03-04T10:05:00.000Z"})");
    auto snapshotAgain = DaySnapshot::parse(snapshot.serialize());
    EXPECT_EQ(snapshotAgain.status(), core::WorkStatus::Working) << extra;
    EXPECT_EQ(snapshotAgain.serverNow(), snapshot.serverNow()) << extra;
  }
  // The overflow becomes the nearest finite double and keeps its sign: -1e400 reads back as about
  // -1.8e308.
  auto tokens = TokenPair::parse(R"({"accessToken":"a-1","refreshToken":"r-1","n":-1e400})");
  EXPECT_EQ(boost::json::parse(tokens.serialize()).at("n").as_double(),
            -std::numeric_limits<double>::max());
}

TEST(TokenPair, KeepsTheWholeAnswerInItsOrder) {
  auto tokens = TokenPair::parse(
      R"({"user":{"id":7},"refreshToken":"r-123456789","expiresIn":900,"accessToken":"a-1"})");
  EXPECT_EQ(tokens.accessToken(), "a-1");
  EXPECT_EQ(tokens.refreshToken(), "r-123456789");
  EXPECT_EQ(
      tokens.serialize(),
      R"({"user":{"id":7},"refreshToken":"r-123456789","expiresIn":900,"accessToken":"a-1"})");
  // Both tokens are required; an access token alone is refused.
  EXPECT_THROW(TokenPair::parse(R"({"accessToken":"a-1"})"), ParseError);
}

}  // namespace
}  // namespace zelk::client
