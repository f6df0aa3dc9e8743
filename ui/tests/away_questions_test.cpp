/*
 * Feeds AwayQuestions hand-written signals and checks which question comes out and which punches
 * its answer yields, with no clock, event loop or controller involved. away() opens a stretch,
 * back() or active() closes it, current() gives the question now due and answer() turns a choice
 * into past punches. The day, the instant and the threshold are arguments, so each test decides
 * what a question is weighed against. make() has to run before any signal, and the store outlives
 * the object it builds, which lets a test play a restart.
 */
#include "ui/away_questions.h"

#include <gtest/gtest.h>

#include "tracker/memory_local_store.h"

namespace zelk::ui {
namespace {

using core::AwayKind;
using core::AwaySignal;
using core::PunchAction;
using core::WorkStatus;

constexpr core::EpochMs minute = 60'000;
// 12:05 to 12:40 is 35 minutes and gets asked about; 13:40 to 13:45 is 5 and doesn't.
constexpr core::EpochMs threshold = 15 * minute;

core::EpochMs at(const char* text) {
  return *core::parseInstant(text);
}

// Monday 4 March 2024, working since 09:00 UTC, office hours 09:00-17:00.
core::AwayDay working(std::vector<core::BreakInterval> breaks = {}) {
  // The status stays Working whatever breaks are passed, so a test that gives a break without an
  // end sets OnBreak itself.
  return core::AwayDay{WorkStatus::Working,
                       core::Session{"s-1", std::nullopt, "2024-03-04T09:00:00.000Z", std::nullopt,
                                     std::move(breaks)},
                       core::WorkSettings{"09:00", "17:00", {1, 2, 3, 4, 5}}, "UTC"};
}

struct AwayQuestionsTest : ::testing::Test {
  tracker::MemoryLocalStore store;
  // Runs on across make() calls, so after a second make() the ids don't start at q1 again.
  int ids = 0;
  std::optional<AwayQuestions> questions;

  AwayQuestions& make() {
    // Replaces any earlier object, and its open questions with it, over the same store: what
    // survives is only what was written there, as after a restart.
    questions.emplace(store, [this] { return "q" + std::to_string(++ids); });
    return *questions;
  }
  // Reads through a fresh record, so the tests see what reached the store and not what the object
  // remembers.
  std::optional<tracker::LastSign> lastSign() { return tracker::LastSignRecord(store).load(); }
  // Not a pure query: asking with a day that has overtaken a question drops that question for
  // good.
  std::optional<AwayPrompt> now(const core::AwayDay& day, const char* instant) {
    return questions->current(day, at(instant), threshold);
  }
};

TEST_F(AwayQuestionsTest, ALockAndASleepInsideItAreOneStretchFromTheLockToTheUnlock) {
  make();
  questions->away({AwayKind::Lock, at("2024-03-04T12:05:00Z")});
  questions->away({AwayKind::Sleep, at("2024-03-04T12:10:00Z")});
  // Waking ends only the sleep. The lock from 12:05 still holds the stretch open until the unlock
  // at 12:40.
  questions->back({AwayKind::Sleep, at("2024-03-04T12:35:00Z")}, working(), threshold);
  EXPECT_EQ(now(working(), "2024-03-04T12:36:00Z"), std::nullopt);  // still locked
  questions->back({AwayKind::Lock, at("2024-03-04T12:40:00Z")}, working(), threshold);
  EXPECT_EQ(
      now(working(), "2024-03-04T12:41:00Z"),
      (AwayPrompt{"q1",
                  core::AwayQuestion{at("2024-03-04T12:05:00Z"), at("2024-03-04T12:40:00Z"), false},
                  std::nullopt}));
}

TEST_F(AwayQuestionsTest, IdlenessFromBeforeAReturnBeginsAtThatReturn) {
  make();
  questions->away({AwayKind::Sleep, at("2024-03-04T12:05:00Z")});
  questions->back({AwayKind::Sleep, at("2024-03-04T12:40:00Z")}, working(), threshold);
  // Clears the question about the sleep, so one found at the end could only come from the
  // idleness.
  ASSERT_TRUE(questions->answer("q1", AwayChoice::KeepWork, working(), at("2024-03-04T12:41:00Z"),
                                threshold));
  // The X server's input counter ran on through the sleep.
  questions->away({AwayKind::Idle, at("2024-03-04T12:00:00Z")});
  // The idleness claims to start at 12:00 but counts from the return at 12:40, which leaves one
  // minute. Taken at its word it would be 41 minutes, and the answered absence would be asked
  // about twice.
  questions->active(at("2024-03-04T12:41:00Z"), working(), threshold);
  EXPECT_EQ(now(working(), "2024-03-04T12:42:00Z"), std::nullopt);
}

TEST_F(AwayQuestionsTest, IdlenessEndsAtTheFirstInputButInputWhileLockedDoesNot) {
  make();
  questions->away({AwayKind::Idle, at("2024-03-04T12:05:00Z")});
  questions->active(at("2024-03-04T12:40:00Z"), working(), threshold);
  ASSERT_TRUE(now(working(), "2024-03-04T12:41:00Z"));
  EXPECT_EQ(now(working(), "2024-03-04T12:41:00Z")->away->toMs, at("2024-03-04T12:40:00Z"));

  // A new object, so the idle question left unanswered above can't be mistaken for the lock's.
  make();
  questions->away({AwayKind::Lock, at("2024-03-04T14:00:00Z")});
  questions->active(at("2024-03-04T14:10:00Z"), working(), threshold);  // at the lock screen
  EXPECT_TRUE(questions->isAway());
  questions->back({AwayKind::Lock, at("2024-03-04T14:30:00Z")}, working(), threshold);
  EXPECT_EQ(now(working(), "2024-03-04T14:31:00Z")->away->fromMs, at("2024-03-04T14:00:00Z"));
}

TEST_F(AwayQuestionsTest, TheLastSignIsKeptAtEachStretchAndAtMostOnceAMinuteOfInput) {
  make();
  // The input at 12:00:00 is saved, the one 30 seconds later is skipped, and the one at 12:01:00
  // is saved again because a full minute has passed.
  questions->active(at("2024-03-04T12:00:00Z"), working(), threshold);
  questions->active(at("2024-03-04T12:00:30Z"), working(), threshold);
  EXPECT_EQ(lastSign(), (tracker::LastSign{at("2024-03-04T12:00:00Z"), "input"}));
  questions->active(at("2024-03-04T12:01:00Z"), working(), threshold);
  EXPECT_EQ(lastSign()->atMs, at("2024-03-04T12:01:00Z"));
  // The stretch's first signal is when the user was last here; a sleep inside it is not.
  questions->away({AwayKind::Idle, at("2024-03-04T12:01:10Z")});
  questions->away({AwayKind::Sleep, at("2024-03-04T12:20:00Z")});
  EXPECT_EQ(lastSign(), (tracker::LastSign{at("2024-03-04T12:01:10Z"), "idle"}));
  questions->back({AwayKind::Sleep, at("2024-03-04T13:00:00Z")}, working(), threshold);
  EXPECT_EQ(lastSign()->atMs, at("2024-03-04T12:01:10Z"));  // idle still: nobody is back
  questions->active(at("2024-03-04T13:00:05Z"), working(), threshold);
  EXPECT_EQ(lastSign(), (tracker::LastSign{at("2024-03-04T13:00:05Z"), "input"}));
  // A store that cannot write loses only the sign.
  store.failWrites = true;
  // The failed write must not escape from away() or keep the stretch from opening.
  questions->away({AwayKind::Shutdown, at("2024-03-04T13:30:00Z")});
  EXPECT_TRUE(questions->isAway());
}

TEST_F(AwayQuestionsTest, SeveralStretchesAreAskedInTheirOrderEachAgainstTheDayAsAnswered) {
  make();
  // Stretches of 35, 40 and 5 minutes, all closed before the first answer, so two questions wait
  // at once.
  questions->away({AwayKind::Lock, at("2024-03-04T12:05:00Z")});
  questions->back({AwayKind::Lock, at("2024-03-04T12:40:00Z")}, working(), threshold);
  questions->away({AwayKind::Lock, at("2024-03-04T12:50:00Z")});
  questions->back({AwayKind::Lock, at("2024-03-04T13:30:00Z")}, working(), threshold);
  questions->away({AwayKind::Lock, at("2024-03-04T13:40:00Z")});  // too short to ask about
  questions->back({AwayKind::Lock, at("2024-03-04T13:45:00Z")}, working(), threshold);

  auto first = questions->answer("q1", AwayChoice::RecordBreak, working(),
                                 at("2024-03-04T14:00:00Z"), threshold);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->answerId, "q1");
  // One answer yields both ends of the break, in time order. It only returns them; the day changes
  // when the caller passes one that contains them.
  EXPECT_EQ(first->punches,
            (std::vector<core::PastPunch>{{PunchAction::Break, at("2024-03-04T12:05:00Z")},
                                          {PunchAction::Resume, at("2024-03-04T12:40:00Z")}}));
  // A second click on the same question records nothing more.
  EXPECT_FALSE(questions->answer("q1", AwayChoice::RecordBreak, working(),
                                 at("2024-03-04T14:00:00Z"), threshold));

  // The day as it looks with the first answer recorded. That break ends at 12:40, before the
  // second stretch begins at 12:50, so q2 still stands.
  const auto answered = working({{"2024-03-04T12:05:00.000Z", "2024-03-04T12:40:00.000Z"}});
  EXPECT_EQ(now(answered, "2024-03-04T14:00:00Z")->id, "q2");
  auto second = questions->answer("q2", AwayChoice::KeepWork, answered, at("2024-03-04T14:00:00Z"),
                                  threshold);
  // Keeping the work is an accepted answer with no punches, unlike a refused one, which gives no
  // result at all.
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->punches.empty());
  EXPECT_EQ(now(answered, "2024-03-04T14:00:00Z"), std::nullopt);
}

TEST_F(AwayQuestionsTest, AQuestionThePunchesOvertookIsDropped) {
  make();
  questions->away({AwayKind::Lock, at("2024-03-04T12:05:00Z")});
  questions->back({AwayKind::Lock, at("2024-03-04T12:40:00Z")}, working(), threshold);
  // A break taken from the tray before answering.
  core::AwayDay onBreak = working({{"2024-03-04T12:45:00.000Z", std::nullopt}});
  onBreak.status = WorkStatus::OnBreak;
  // The break starts at 12:45, after the stretch ended at 12:40, and still takes the question
  // away.
  EXPECT_EQ(now(onBreak, "2024-03-04T12:46:00Z"), std::nullopt);
  EXPECT_EQ(now(working(), "2024-03-04T12:47:00Z"), std::nullopt);  // gone for good
  // "End work" is not an answer to a question that did not offer it.
  questions->away({AwayKind::Lock, at("2024-03-04T13:05:00Z")});
  questions->back({AwayKind::Lock, at("2024-03-04T13:40:00Z")}, working(), threshold);
  EXPECT_FALSE(questions->answer("q2", AwayChoice::EndWork, working(), at("2024-03-04T13:41:00Z"),
                                 threshold));
}

TEST_F(AwayQuestionsTest, ASessionLeftRunningIsAskedAfterARestartAndAfterANight) {
  // The run before this one saw the user last at 17:45 and then was killed.
  tracker::LastSignRecord(store).save({at("2024-03-04T17:45:00Z"), "input"});
  make();
  // This input comes before checkStart() and is itself saved as a sign, so the previous run's
  // 17:45 has to be taken up before it is overwritten.
  questions->active(at("2024-03-05T08:30:00Z"), working(), threshold);  // this run's input
  questions->checkStart(working(), at("2024-03-05T08:30:00Z"), threshold);
  auto prompt = now(working(), "2024-03-05T08:31:00Z");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->forgotten, core::ForgottenEnd{at("2024-03-04T17:45:00Z")});
  auto ended = questions->answer(prompt->id, AwayChoice::EndThen, working(),
                                 at("2024-03-05T08:31:00Z"), threshold);
  ASSERT_TRUE(ended);
  // A single End at yesterday's sign, not at the moment of answering.
  EXPECT_EQ(ended->punches,
            (std::vector<core::PastPunch>{{PunchAction::End, at("2024-03-04T17:45:00Z")}}));

  // A sleep over the night: the forgotten end, not also "You were away" for the same night.
  make();
  // checkStart() isn't called this time, so the question can only come from the stretch itself.
  questions->away({AwayKind::Sleep, at("2024-03-04T17:50:00Z")});
  questions->back({AwayKind::Sleep, at("2024-03-05T08:20:00Z")}, working(), threshold);
  prompt = now(working(), "2024-03-05T08:21:00Z");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->forgotten, core::ForgottenEnd{at("2024-03-04T17:50:00Z")});
  ASSERT_TRUE(questions->answer(prompt->id, AwayChoice::StillRunning, working(),
                                at("2024-03-05T08:21:00Z"), threshold));
  // Nothing else was queued for the same night behind the answered question.
  EXPECT_EQ(now(working(), "2024-03-05T08:22:00Z"), std::nullopt);
}

}  // namespace
}  // namespace zelk::ui
