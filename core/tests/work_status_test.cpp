/*
 * Checks the punch rules as a full table of statuses and actions, then the text names of both
 * enums. Each row gives one expected text, which is either the name of the new status or a refusal
 * code; the test tells them apart by trying to parse it as a status. This works only as long as no
 * refusal code is also a status name.
 */
#include "core/work_status.h"

#include <gtest/gtest.h>

namespace zelk::core {
namespace {

using S = WorkStatus;
using A = PunchAction;

struct Row {
  WorkStatus from;
  PunchAction action;
  bool confirm;
  const char* expected;  // the new status, or the refusal code
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << toString(r.from) << " " << toString(r.action);
}

// Every status against every punch, and "start" once more with the confirmation.
const Row rows[] = {
    {S::NotStarted, A::Start, false, "working"},
    {S::NotStarted, A::Break, false, "NOT_WORKING"},
    {S::NotStarted, A::Resume, false, "NOT_ON_BREAK"},
    {S::NotStarted, A::End, false, "NOT_WORKING"},
    {S::Working, A::Start, false, "ALREADY_STARTED"},
    {S::Working, A::Start, true, "ALREADY_STARTED"},
    {S::Working, A::Break, false, "on_break"},
    {S::Working, A::Resume, false, "NOT_ON_BREAK"},
    {S::Working, A::End, false, "finished"},
    {S::OnBreak, A::Start, false, "ALREADY_STARTED"},
    {S::OnBreak, A::Start, true, "ALREADY_STARTED"},
    {S::OnBreak, A::Break, false, "NOT_WORKING"},
    {S::OnBreak, A::Resume, false, "working"},
    {S::OnBreak, A::End, false, "finished"},
    {S::Finished, A::Start, false, "CONFIRM_REQUIRED"},
    {S::Finished, A::Start, true, "working"},
    {S::Finished, A::Break, false, "NOT_WORKING"},
    {S::Finished, A::Resume, false, "NOT_ON_BREAK"},
    {S::Finished, A::End, false, "NOT_WORKING"},
};

class StatusTransitions : public testing::TestWithParam<Row> {};

TEST_P(StatusTransitions, AcceptOrRefuseEachPunch) {
  const Row& row = GetParam();
  PunchOutcome outcome = applyPunch(row.from, row.action, {.confirmNewSession = row.confirm});
  // "working" parses and means the punch is accepted; "NOT_WORKING" does not and means it is
  // refused.
  std::optional<WorkStatus> next = parseWorkStatus(row.expected);
  EXPECT_EQ(outcome.ok, next.has_value());
  if (next) {
    EXPECT_EQ(outcome.status, *next);
    EXPECT_EQ(outcome.code, "");
  } else {
    EXPECT_EQ(outcome.code, row.expected);
    // A refused punch leaves the status as it was.
    EXPECT_EQ(outcome.status, row.from);
  }
}

// The suffix keeps the names unique, since a few pairs appear both with and without the
// confirmation: "finished_start" and "finished_start_confirmed".
INSTANTIATE_TEST_SUITE_P(All, StatusTransitions, testing::ValuesIn(rows), [](const auto& info) {
  const Row& row = info.param;
  return std::string(toString(row.from)) + "_" + std::string(toString(row.action)) +
         (row.confirm ? "_confirmed" : "");
});

TEST(StatusTransitions, ConfirmationDefaultsToAbsent) {
  // Leaves out the options argument altogether, which must act like confirmNewSession = false.
  EXPECT_EQ(applyPunch(S::Finished, A::Start).code, "CONFIRM_REQUIRED");
}

TEST(StatusNames, RoundTripAndRejectOthers) {
  for (S s : {S::NotStarted, S::Working, S::OnBreak, S::Finished})
    EXPECT_EQ(parseWorkStatus(toString(s)), s);
  for (A a : {A::Start, A::Break, A::Resume, A::End}) EXPECT_EQ(parsePunchAction(toString(a)), a);
  EXPECT_EQ(toString(S::OnBreak), "on_break");
  EXPECT_EQ(toString(S::NotStarted), "not_started");
  // Names must match in case as well.
  EXPECT_EQ(parseWorkStatus("Working"), std::nullopt);
  EXPECT_EQ(parsePunchAction("pause"), std::nullopt);
}

}  // namespace
}  // namespace zelk::core
