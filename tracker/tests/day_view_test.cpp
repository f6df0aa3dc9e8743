/*
 * Checks the day that projectDayView makes when it replays the outbox's pending punches over the
 * service's snapshot. Small builders turn short times into instants of 2024-03-04 and make the
 * outbox entries and snapshots. A Case holds one set of inputs with the view they must give, and
 * expectView compares the two field by field. Further tests check that the snapshot passed in
 * stays unchanged and that an outbox saved to SQLite and loaded again gives the same day.
 */
#include "tracker/day_view.h"

#include <gtest/gtest.h>

#include <array>

#include "client/records.h"
#include "tracker/sqlite_local_store.h"
#include "tracker/tests/temp_dir.h"

namespace zelk::tracker {
namespace {

using core::PunchAction;
using core::WorkStatus;

// "09:00" on the test's day, or a full instant passed through as it is.
std::string at(std::string_view time) {
  // "09:00" has five characters; anything longer is taken as a full instant, which the case across
  // midnight needs to reach 2024-03-05.
  if (time.size() > 5) return std::string(time);
  return "2024-03-04T" + std::string(time) + ":00.000Z";
}

// The status is left at the entry's default, which the tests rely on being the pending one.
OutboxEntry pending(std::string id, PunchAction type, std::string_view time, bool confirm = false) {
  OutboxEntry entry;
  entry.id = std::move(id);
  entry.type = type;
  entry.occurredAt = at(time);
  entry.confirmNewSession = confirm;
  return entry;
}

// A punch the service has answered with a conflict: the same as a pending one but for its status,
// one attempt and a code.
OutboxEntry conflict(std::string id, PunchAction type, std::string_view time) {
  OutboxEntry entry = pending(std::move(id), type, time);
  entry.status = OutboxStatus::Conflict;
  entry.attempts = 1;
  entry.code = "CONFLICT";
  return entry;
}

// The service's snapshot: a status and, optionally, session s1 of 2024-03-04.
client::DaySnapshot snapshot(std::string_view status, std::optional<std::string_view> startedAt,
                             std::optional<std::string_view> endedAt = std::nullopt,
                             std::string_view breaks = "[]") {
  // Without a start the session is a JSON null, and the end and the breaks are ignored.
  std::string session = "null";
  if (startedAt)
    session = R"({"id":"s1","workDate":"2024-03-04","startedAt":")" + at(*startedAt) +
              R"(","endedAt":)" + (endedAt ? "\"" + at(*endedAt) + "\"" : std::string("null")) +
              R"(,"breaks":)" + std::string(breaks) + "}";
  // serverNow stays at 12:00 whatever the case's own now, so totals wrongly taken from it would
  // show: a start at 08:00 seen at 09:00 must give 3600 seconds, not 14400.
  return client::DaySnapshot::parse(R"({"status":")" + std::string(status) + R"(","session":)" +
                                    session +
                                    R"(,"serverNow":"2024-03-04T12:00:00.000Z","extra":1})");
}

// Times may be short, as expectView passes them through at(); no end means that the break is still
// open.
struct ExpectedBreak {
  std::string startedAt;
  std::optional<std::string> endedAt;
};

// The id is "s1" when the session comes from the snapshot, and "local-" with the entry's id when a
// replayed start opened it: e1 gives "local-e1".
struct ExpectedSession {
  std::string id;
  std::string startedAt;
  std::optional<std::string> endedAt;
  std::vector<ExpectedBreak> breaks;
};

// The rows fill these fields by position, so a new field or another order means changing each row.
struct Case {
  const char* name;
  std::optional<client::DaySnapshot> snapshot;
  std::vector<OutboxEntry> outbox;
  std::string now;
  WorkStatus status;
  std::optional<ExpectedSession> session;
  // An open session or break counts up to now: from 08:00 with a break since 10:00, seen at 10:30,
  // the totals are 9000, 1800 and 7200.
  std::optional<std::array<std::int64_t, 3>> totals;  // total, break, working seconds
  // Counts the entries still pending, also those the replay skips: an unconfirmed start over a
  // finished day changes nothing but still counts as 1.
  int pendingCount;
};

void expectView(const DayView& view, const Case& c) {
  EXPECT_EQ(view.status, c.status);
  EXPECT_EQ(view.pendingCount, c.pendingCount);
  // The ASSERT lines leave this function when they fail, so the optionals are not read when empty
  // and the breaks are not indexed past their end.
  ASSERT_EQ(view.session.has_value(), c.session.has_value());
  if (c.session) {
    EXPECT_EQ(view.session->id, c.session->id);
    EXPECT_EQ(view.session->workDate, std::nullopt) << "the view never carries a work date";
    EXPECT_EQ(view.session->startedAt, at(c.session->startedAt));
    EXPECT_EQ(view.session->endedAt,
              c.session->endedAt ? std::optional(at(*c.session->endedAt)) : std::nullopt);
    ASSERT_EQ(view.session->breaks.size(), c.session->breaks.size());
    for (std::size_t i = 0; i < c.session->breaks.size(); ++i) {
      const ExpectedBreak& expected = c.session->breaks[i];
      EXPECT_EQ(view.session->breaks[i].startedAt, at(expected.startedAt)) << "break " << i;
      EXPECT_EQ(view.session->breaks[i].endedAt,
                expected.endedAt ? std::optional(at(*expected.endedAt)) : std::nullopt)
          << "break " << i;
    }
  }
  ASSERT_EQ(view.totals.has_value(), c.totals.has_value());
  if (c.totals) {
    EXPECT_EQ(view.totals->totalSeconds, (*c.totals)[0]);
    EXPECT_EQ(view.totals->breakSeconds, (*c.totals)[1]);
    EXPECT_EQ(view.totals->workingSeconds, (*c.totals)[2]);
    // The totals must carry the instant they were worked out for, which is the now handed to the
    // projection.
    EXPECT_EQ(view.totals->asOf, at(c.now));
  }
}

core::EpochMs ms(std::string_view time) {
  // The result is used without a check, so the time must be one that parseInstant accepts.
  return *core::parseInstant(at(time));
}

// The longest row shows the rules together: 08:00 to 12:30 is 16200 seconds, the breaks of 15 and
// 30 minutes make 2700, and 13500 are left as work. Its second resume, at 09:20, finds no open
// break and leaves the first one ending at 09:15, yet all 6 entries count as pending. The end at
// 12:30 closes the break that is still open. In the row with the clock ahead, a start at 10:05
// seen at 10:00 gives 0, not minus 300.
TEST(ProjectDayView, ReplaysPendingPunchesOverTheSnapshot) {
  const Case cases[] = {
      {"no snapshot and an empty outbox",
       std::nullopt,
       {},
       "10:00",
       WorkStatus::NotStarted,
       std::nullopt,
       std::nullopt,
       0},
      {"a start made offline with no snapshot at all",
       std::nullopt,
       {pending("e1", PunchAction::Start, "08:00")},
       "10:00",
       WorkStatus::Working,
       ExpectedSession{"local-e1", "08:00", std::nullopt, {}},
       {{7200, 0, 7200}},
       1},
      {"a break and a resume over a working snapshot",
       snapshot("working", "08:00"),
       {pending("e1", PunchAction::Break, "10:00"), pending("e2", PunchAction::Resume, "10:30")},
       "12:00",
       WorkStatus::Working,
       ExpectedSession{"s1", "08:00", std::nullopt, {{"10:00", "10:30"}}},
       {{14400, 1800, 12600}},
       2},
      {"an end while the snapshot is on a break",
       snapshot("on_break", "08:00", std::nullopt,
                R"([{"startedAt":")" + at("11:00") + R"(","endedAt":null}])"),
       {pending("e1", PunchAction::End, "11:30")},
       "12:00",
       WorkStatus::Finished,
       ExpectedSession{"s1", "08:00", "11:30", {{"11:00", "11:30"}}},
       {{12600, 1800, 10800}},
       1},
      {"a confirmed start over a finished day begins a new local session",
       snapshot("finished", "08:00", "12:00"),
       {pending("e2", PunchAction::Start, "13:00", true)},
       "13:00",
       WorkStatus::Working,
       ExpectedSession{"local-e2", "13:00", std::nullopt, {}},
       {{0, 0, 0}},
       1},
      {"an unconfirmed start over a finished day is skipped",
       snapshot("finished", "08:00", "12:00"),
       {pending("e2", PunchAction::Start, "13:00")},
       "14:00",
       WorkStatus::Finished,
       ExpectedSession{"s1", "08:00", "12:00", {}},
       {{14400, 0, 14400}},
       1},
      {"a start the service already applied (its answer was lost) is skipped",
       snapshot("working", "08:00"),
       {pending("e1", PunchAction::Start, "08:00")},
       "09:00",
       WorkStatus::Working,
       ExpectedSession{"s1", "08:00", std::nullopt, {}},
       {{3600, 0, 3600}},
       1},
      {"a break over a working snapshot without a session changes the status only",
       snapshot("working", std::nullopt),
       {pending("e1", PunchAction::Break, "10:00")},
       "11:00",
       WorkStatus::OnBreak,
       std::nullopt,
       std::nullopt,
       1},
      {"conflict entries are neither replayed nor counted",
       snapshot("working", "08:00"),
       {conflict("c1", PunchAction::Start, "08:05"), conflict("c2", PunchAction::End, "09:00"),
        pending("e1", PunchAction::Break, "10:00")},
       "10:30",
       WorkStatus::OnBreak,
       ExpectedSession{"s1", "08:00", std::nullopt, {{"10:00", std::nullopt}}},
       {{9000, 1800, 7200}},
       1},
      {"a day punched offline across midnight is one session",
       std::nullopt,
       {pending("e1", PunchAction::Start, "2024-03-04T23:00:00.000Z"),
        pending("e2", PunchAction::End, "2024-03-05T01:00:00.000Z")},
       "2024-03-05T02:00:00.000Z",
       WorkStatus::Finished,
       ExpectedSession{"local-e1", "2024-03-04T23:00:00.000Z", "2024-03-05T01:00:00.000Z", {}},
       {{7200, 0, 7200}},
       2},
      {"a device clock ahead of the service's gives zero totals",
       std::nullopt,
       {pending("e1", PunchAction::Start, "10:05")},
       "10:00",
       WorkStatus::Working,
       ExpectedSession{"local-e1", "10:05", std::nullopt, {}},
       {{0, 0, 0}},
       1},
      {"several breaks in one offline session each close in turn",
       std::nullopt,
       {pending("e1", PunchAction::Start, "08:00"), pending("e2", PunchAction::Break, "09:00"),
        pending("e3", PunchAction::Resume, "09:15"), pending("e4", PunchAction::Resume, "09:20"),
        pending("e5", PunchAction::Break, "12:00"), pending("e6", PunchAction::End, "12:30")},
       "13:00",
       WorkStatus::Finished,
       ExpectedSession{"local-e1", "08:00", "12:30", {{"09:00", "09:15"}, {"12:00", "12:30"}}},
       {{16200, 2700, 13500}},
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No snapshot is passed as a null pointer; otherwise it points into the case, which outlives
    // the call.
    const client::DaySnapshot* given = c.snapshot ? &*c.snapshot : nullptr;
    expectView(projectDayView(given, c.outbox, ms(c.now)), c);
  }
}

// The view itself is dropped. The break and the end would leave a break, an end time and a
// finished status in the snapshot if the replay worked on it directly.
TEST(ProjectDayView, LeavesTheSnapshotAsItWas) {
  const client::DaySnapshot given = snapshot("working", "08:00");
  projectDayView(
      &given,
      {pending("e1", PunchAction::Break, "10:00"), pending("e2", PunchAction::End, "11:00")},
      ms("12:00"));
  ASSERT_TRUE(given.session());
  EXPECT_TRUE(given.session()->breaks.empty());
  EXPECT_EQ(given.session()->endedAt, std::nullopt);
  EXPECT_EQ(given.status(), WorkStatus::Working);
}

// The conflict entry sits between the two pending ones on purpose of the check: if its status were
// lost on the way through the file, the count would be 3 instead of 2. From 08:00 to 11:00 is
// 10800 seconds, and the break of 20 minutes takes 1200, which leaves 9600.
TEST(ProjectDayView, AnOutboxReloadedFromDiskProjectsTheSameDay) {
  const Case expected = {
      "reloaded",
      snapshot("working", "08:00"),
      {pending("e1", PunchAction::Break, "10:00"), conflict("c1", PunchAction::Start, "08:05"),
       pending("e2", PunchAction::Resume, "10:20")},
      "11:00",
      WorkStatus::Working,
      ExpectedSession{"s1", "08:00", std::nullopt, {{"10:00", "10:20"}}},
      {{10800, 1200, 9600}},
      2};
  // Declared before the stores, so it is destroyed after them, once they have let go of the file.
  testing::TempDir dir;
  {
    // This store is gone at the end of the block, so the entries loaded below can come only from
    // the file, not from the memory of the object that saved them.
    SqliteLocalStore local(dir.path() / "local.db");
    OutboxStore(local).save(expected.outbox);
  }
  SqliteLocalStore local(dir.path() / "local.db");
  const std::vector<OutboxEntry> reloaded = OutboxStore(local).load();
  // Only the outbox went through the file; the snapshot is the one built above.
  expectView(projectDayView(&*expected.snapshot, reloaded, ms(expected.now)), expected);
}

}  // namespace
}  // namespace zelk::tracker
