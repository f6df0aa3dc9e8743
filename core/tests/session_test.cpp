/*
 * Checks the session totals and the timeline of work and breaks. One table of example sessions
 * feeds both parameterised tests: sessionOf turns a row into a Session, the code under test works
 * out the figures as of the row's instant, and shortForm cuts the segments back to the row's
 * notation for comparison. The plain tests after them cover input the table cannot express, such
 * as times with an offset, empty text as an end, spans of many days and text that is no time.
 */
#include "core/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::core {
namespace {

// Times of 4 March 2024 (UTC), written "HH:MM" or "HH:MM:SS.mmm" in the rows.
std::string t(const std::string& hhmm) {
  // "08:00" becomes "2024-03-04T08:00:00.000Z"; the longer form has its seconds and milliseconds
  // already and gets only the Z.
  return "2024-03-04T" + hhmm + (hhmm.size() == 5 ? ":00.000Z" : "Z");
}

// Start and end keep hours and minutes only, so for a segment shorter than a minute they can be
// equal, as in the last row.
struct Seg {
  std::string kind, start, end;  // end "" = running
  std::int64_t seconds;
  bool operator==(const Seg&) const = default;
};

// Lets gtest show a differing timeline as readable text.
std::ostream& operator<<(std::ostream& os, const Seg& s) {
  return os << s.kind << " " << s.start << "-" << (s.end.empty() ? "running" : s.end) << " ("
            << s.seconds << ")";
}

struct Row {
  std::string name;
  std::string start, end;  // end "" = open
  std::vector<std::pair<std::string, std::string>> breaks;
  std::string asOf;
  // Stated separately because working need not equal total minus breakSecs: in the last row 1.5 s,
  // 0.6 s and 0.9 s floor to 1, 0 and 0.
  std::int64_t total, breakSecs, working;
  std::vector<Seg> timeline;
};

// gtest calls this to print the parameter, so a failing case shows the row's name.
void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

// An empty end in the row becomes a missing value here, not empty text; the empty text form has
// its own test below.
Session sessionOf(const Row& row) {
  Session s{"s1", std::nullopt, t(row.start), std::nullopt, {}};
  if (!row.end.empty()) s.endedAt = t(row.end);
  for (const auto& [from, to] : row.breaks)
    s.breaks.push_back({t(from), to.empty() ? std::nullopt : std::optional(t(to))});
  return s;
}

// Takes the five characters after the "T", so "2024-03-04T09:00:00.000Z" gives "09:00". A segment
// without an end gets "", as the rows write it.
std::vector<Seg> shortForm(const std::vector<TimeSegment>& segments) {
  std::vector<Seg> out;
  auto hhmm = [](const std::string& iso) { return iso.substr(11, 5); };
  for (const TimeSegment& s : segments)
    out.push_back({s.kind, hhmm(s.start), s.end ? hhmm(*s.end) : "", s.seconds});
  return out;
}

// Totals and timeline may differ on purpose. In the first row the breaks 10:00-10:30 and
// 10:15-10:45 count 1800 + 1800 = 3600 in the totals, while the timeline gives the shared quarter
// of an hour to the first one only: 1800 + 900. A break left open in an ended session stays
// without an end in the timeline, though its seconds stop at the session's end.
const Row rows[] = {
    {"overlapping_breaks_count_twice_in_totals_merge_in_timeline",
     "08:00",
     "12:00",
     {{"10:00", "10:30"}, {"10:15", "10:45"}},
     "13:00",
     14400,
     3600,
     10800,
     {{"work", "08:00", "10:00", 7200},
      {"break", "10:00", "10:30", 1800},
      {"break", "10:30", "10:45", 900},
      {"work", "10:45", "12:00", 4500}}},
    {"breaks_covering_whole_session_leave_no_negative_work",
     "08:00",
     "09:00",
     {{"07:00", "10:00"}, {"08:00", "09:00"}},
     "13:00",
     3600,
     3600,
     0,
     {{"break", "08:00", "09:00", 3600}}},
    {"open_break_on_open_session_runs_with_no_trailing_work",
     "09:00",
     "",
     {{"11:50", ""}},
     "12:00",
     10800,
     600,
     10200,
     {{"work", "09:00", "11:50", 10200}, {"break", "11:50", "", 600}}},
    {"open_session_ends_with_running_work",
     "09:00",
     "",
     {{"10:00", "10:15"}},
     "12:00",
     10800,
     900,
     9900,
     {{"work", "09:00", "10:00", 3600},
      {"break", "10:00", "10:15", 900},
      {"work", "10:15", "", 6300}}},
    {"end_after_as_of_is_cut_and_not_running",
     "09:00",
     "17:00",
     {},
     "12:00",
     10800,
     0,
     10800,
     {{"work", "09:00", "12:00", 10800}}},
    {"break_before_start_counts_from_start",
     "09:00",
     "12:00",
     {{"08:30", "09:30"}},
     "13:00",
     10800,
     1800,
     9000,
     {{"break", "09:00", "09:30", 1800}, {"work", "09:30", "12:00", 9000}}},
    {"open_break_in_ended_session_counts_to_session_end",
     "09:00",
     "12:00",
     {{"11:00", ""}},
     "13:00",
     10800,
     3600,
     7200,
     {{"work", "09:00", "11:00", 7200}, {"break", "11:00", "", 3600}}},
    {"start_after_as_of_is_empty", "14:00", "", {{"14:30", ""}}, "13:00", 0, 0, 0, {}},
    {"unsorted_breaks_are_sorted_for_the_timeline",
     "08:00",
     "12:00",
     {{"11:00", "11:30"}, {"09:00", "09:15"}},
     "13:00",
     14400,
     2700,
     11700,
     {{"work", "08:00", "09:00", 3600},
      {"break", "09:00", "09:15", 900},
      {"work", "09:15", "11:00", 6300},
      {"break", "11:00", "11:30", 1800},
      {"work", "11:30", "12:00", 1800}}},
    {"break_inside_an_earlier_break_yields_nothing",
     "08:00",
     "12:00",
     {{"09:00", "10:00"}, {"09:15", "09:30"}},
     "13:00",
     14400,
     4500,
     9900,
     {{"work", "08:00", "09:00", 3600},
      {"break", "09:00", "10:00", 3600},
      {"work", "10:00", "12:00", 7200}}},
    {"break_after_as_of_is_ignored",
     "09:00",
     "",
     {{"12:30", ""}},
     "12:00",
     10800,
     0,
     10800,
     {{"work", "09:00", "", 10800}}},
    {"each_field_floored_on_its_own",
     "09:00:00.000",
     "09:00:01.500",
     {{"09:00:00.200", "09:00:00.800"}},
     "10:00",
     1,
     0,
     0,
     {{"work", "09:00", "09:00", 0},
      {"break", "09:00", "09:00", 0},
      {"work", "09:00", "09:00", 0}}},
};

class SessionArithmetic : public testing::TestWithParam<Row> {};

TEST_P(SessionArithmetic, TotalsAsOfAnInstant) {
  const Row& row = GetParam();
  SessionTotals totals = sessionTotals(sessionOf(row), t(row.asOf));
  EXPECT_EQ(totals.totalSeconds, row.total);
  EXPECT_EQ(totals.breakSeconds, row.breakSecs);
  EXPECT_EQ(totals.workingSeconds, row.working);
  // The instant comes back in the same full form that t() writes.
  EXPECT_EQ(totals.asOf, t(row.asOf));
}

// Compares whole vectors, so the order and the number of segments count as well.
TEST_P(SessionArithmetic, TimelineOfWorkAndBreaks) {
  const Row& row = GetParam();
  EXPECT_EQ(shortForm(sessionSegments(sessionOf(row), t(row.asOf))), row.timeline);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Examples, SessionArithmetic, testing::ValuesIn(rows),
                         [](const auto& info) { return info.param.name; });

TEST(SessionTimeline, WritesInstantsAsUtcWhateverTheInputOffset) {
  // One offset with a colon and one without: 10:00+01:00 must come out as 09:00 UTC, and
  // 11:00+0100 as 10:00.
  Session s{"s", std::nullopt, "2024-03-04T10:00:00+01:00", "2024-03-04T11:00:00+0100", {}};
  std::vector<TimeSegment> segments = sessionSegments(s, "2024-03-04T12:00:00Z");
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].start, "2024-03-04T09:00:00.000Z");
  EXPECT_EQ(segments[0].end, "2024-03-04T10:00:00.000Z");
}

TEST(SessionTotals, EmptyTextEndCountsAsOpen) {
  // Both ends are empty text. Read as open, the session runs 09:00-11:00 (7200) and the break
  // 10:00-11:00 (3600).
  Session s{"s", std::nullopt, t("09:00"), "", {{t("10:00"), ""}}};
  SessionTotals totals = sessionTotals(s, t("11:00"));
  EXPECT_EQ(totals.totalSeconds, 7200);
  EXPECT_EQ(totals.breakSeconds, 3600);
  EXPECT_TRUE(isOpen(std::nullopt));
  EXPECT_TRUE(isOpen(std::string()));
  EXPECT_FALSE(isOpen(t("09:00")));
}

TEST(SessionTotals, AcceptsAsOfAsMilliseconds) {
  Session s{"s", std::nullopt, t("09:00"), std::nullopt, {}};
  // parseInstant gives milliseconds since 1970; the result must still carry the instant as text.
  SessionTotals totals = sessionTotals(s, *parseInstant(t("10:00")));
  EXPECT_EQ(totals.totalSeconds, 3600);
  EXPECT_EQ(totals.asOf, "2024-03-04T10:00:00.000Z");
}

TEST(SessionSpan, ASpanOnlyAWrongClockCanMakeCountsAsNoTime) {
  struct Case {
    const char* name;
    const char* start;
    std::optional<std::string> end;
    const char* asOf;
    std::int64_t working;
  };
  // The length of the span decides, not its age: 30 days count in full and 32 days count as
  // nothing, even when the session has an end, while eight hours in 1970 count normally.
  const Case cases[] = {
      {"open since year 1", "0001-01-01T09:00:00.000Z", std::nullopt, "2026-12-21T09:00:00Z", 0},
      {"open since 1970", "1970-01-01T00:00:00.000Z", std::nullopt, "2026-12-21T09:00:00Z", 0},
      {"ended today, started in year 1", "0001-01-01T09:00:00.000Z", "2026-12-21T08:00:00Z",
       "2026-12-21T09:00:00Z", 0},
      {"open 32 days", "2026-11-19T09:00:00Z", std::nullopt, "2026-12-21T09:00:00Z", 0},
      {"forgotten, open 30 days", "2026-11-21T09:00:00Z", std::nullopt, "2026-12-21T09:00:00Z",
       30 * 86400},
      {"an old day read today", "1970-01-05T09:00:00Z", "1970-01-05T17:00:00Z",
       "2026-12-21T09:00:00Z", 8 * 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Session s{"s", std::nullopt, c.start, c.end, {}};
    EXPECT_EQ(sessionTotals(s, c.asOf).workingSeconds, c.working);
    // No case has a break, so zero work must go together with a zero total and an empty timeline.
    EXPECT_EQ(sessionTotals(s, c.asOf).totalSeconds == 0, c.working == 0);
    EXPECT_EQ(sessionSegments(s, c.asOf).empty(), c.working == 0);
  }
}

TEST(UnreadableInstants, NeverCountAndNeverStop) {
  Session badStart{"s", std::nullopt, "garbage", t("12:00"), {}};
  EXPECT_EQ(sessionTotals(badStart, t("13:00")).totalSeconds, 0);
  EXPECT_TRUE(sessionSegments(badStart, t("13:00")).empty());

  // The session itself is readable; only its break lacks a usable start.
  Session good{"s", std::nullopt, t("09:00"), t("12:00"), {{"??", t("10:00")}}};
  SessionTotals badAsOf = sessionTotals(good, "later");
  EXPECT_EQ(badAsOf.totalSeconds, 0);
  // An unreadable as-of is handed back as it was given.
  EXPECT_EQ(badAsOf.asOf, "later");
  EXPECT_TRUE(sessionSegments(good, "later").empty());

  // A break without a readable start is skipped; an end that cannot be read counts as open.
  EXPECT_EQ(sessionTotals(good, t("13:00")).breakSeconds, 0);
  // "soon" is treated like no end: the session runs to the as-of, 09:00-10:00, and its segment has
  // no end.
  Session badEnd{"s", std::nullopt, t("09:00"), "soon", {}};
  EXPECT_EQ(sessionTotals(badEnd, t("10:00")).totalSeconds, 3600);
  std::vector<TimeSegment> segments = sessionSegments(badEnd, t("10:00"));
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].end, std::nullopt);
}

}  // namespace
}  // namespace zelk::core
