#include "client/records.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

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
  EXPECT_EQ(snapshot.serverNow(), *core::parseInstant("2024-03-04T09:05:00.000Z"));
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

TEST(TokenPair, KeepsTheWholeAnswerInItsOrder) {
  auto tokens = TokenPair::parse(
      R"({"user":{"id":7},"refreshToken":"r-123456789","expiresIn":900,"accessToken":"a-1"})");
  EXPECT_EQ(tokens.accessToken(), "a-1");
  EXPECT_EQ(tokens.refreshToken(), "r-123456789");
  EXPECT_EQ(
      tokens.serialize(),
      R"({"user":{"id":7},"refreshToken":"r-123456789","expiresIn":900,"accessToken":"a-1"})");
  EXPECT_THROW(TokenPair::parse(R"({"accessToken":"a-1"})"), ParseError);
}

}  // namespace
}  // namespace zelk::client
