#include "core/day_summary.h"

#include <gtest/gtest.h>

namespace zelk::core {
namespace {

Session closed(std::string id, std::optional<std::string> workDate, std::string start,
               std::string end) {
  return {std::move(id), std::move(workDate), std::move(start), std::move(end), {}};
}

TEST(GroupByWorkDate, UsesWorkDateElseLocalDateNewestFirst) {
  // The third session has no work date; 23:30 UTC on 4 March is already 5 March in Berlin.
  std::vector<Session> sessions{
      closed("late", "2024-03-04", "2024-03-04T13:00:00Z", "2024-03-04T14:00:00Z"),
      closed("early", "2024-03-04", "2024-03-04T08:00:00Z", "2024-03-04T10:00:00Z"),
      closed("local", std::nullopt, "2024-03-04T23:30:00Z", "2024-03-05T00:00:00Z"),
  };
  sessions[1].breaks.push_back({"2024-03-04T09:00:00Z", "2024-03-04T09:10:00Z"});

  std::vector<DaySummary> days = groupByWorkDate(sessions, "Europe/Berlin", "2024-03-06T12:00:00Z");
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].date, "2024-03-05");
  EXPECT_EQ(days[0].sessions, 1);
  EXPECT_EQ(days[0].workingSeconds, 1800);

  const DaySummary& fourth = days[1];
  EXPECT_EQ(fourth.date, "2024-03-04");
  EXPECT_EQ(fourth.sessions, 2);
  EXPECT_EQ(fourth.workingSeconds, 3600 + 7200 - 600);
  EXPECT_EQ(fourth.breakSeconds, 600);
  ASSERT_EQ(fourth.segments.size(), 4u);  // early: work, break, work; then late: work
  EXPECT_EQ(fourth.segments[0].start, "2024-03-04T08:00:00.000Z");
  EXPECT_EQ(fourth.segments[1].kind, "break");
  EXPECT_EQ(fourth.segments[3].start, "2024-03-04T13:00:00.000Z");
}

TEST(GroupByWorkDate, OrdersByInstantNotByText) {
  // 09:30+02:00 is 07:30 UTC, before 08:00Z, though its text sorts after.
  std::vector<Session> sessions{
      closed("b", "2024-03-04", "2024-03-04T08:00:00Z", "2024-03-04T08:30:00Z"),
      closed("a", "2024-03-04", "2024-03-04T09:30:00+02:00", "2024-03-04T09:45:00+02:00"),
  };
  std::vector<DaySummary> days = groupByWorkDate(sessions, "UTC", "2024-03-04T12:00:00Z");
  ASSERT_EQ(days.size(), 1u);
  ASSERT_EQ(days[0].segments.size(), 2u);
  EXPECT_EQ(days[0].segments[0].start, "2024-03-04T07:30:00.000Z");
}

TEST(GroupByWorkDate, OpenSessionsMeasureToAsOf) {
  std::vector<Session> sessions{{"open", std::nullopt, "2024-03-04T09:00:00Z", std::nullopt, {}}};
  std::vector<DaySummary> days = groupByWorkDate(sessions, "UTC", "2024-03-04T09:30:00Z");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].workingSeconds, 1800);
  EXPECT_EQ(days[0].segments.back().end, std::nullopt);
}

TEST(GroupByWorkDate, EmptyInputAndUnplaceableSessions) {
  EXPECT_TRUE(groupByWorkDate({}, "UTC", "2024-03-04T12:00:00Z").empty());
  // No work date and no readable start: nothing to place it by, and nothing to count.
  std::vector<Session> sessions{closed("x", std::nullopt, "garbage", "2024-03-04T10:00:00Z"),
                                closed("y", "", "2024-03-03T10:00:00Z", "2024-03-03T11:00:00Z")};
  std::vector<DaySummary> days = groupByWorkDate(sessions, "UTC", "2024-03-04T12:00:00Z");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].date, "2024-03-03");  // an empty work date counts as absent
}

}  // namespace
}  // namespace zelk::core
