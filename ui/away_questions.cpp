#include "ui/away_questions.h"

#include <algorithm>

namespace zelk::ui {
namespace {

// The forgotten end still stands while the session is open and nothing was punched since
// the user was last seen.
bool stillForgotten(const core::ForgottenEnd& end, const core::AwayDay& day) {
  const bool open =
      day.status == core::WorkStatus::Working || day.status == core::WorkStatus::OnBreak;
  if (!open || !day.session) return false;
  const auto latest = core::latestPunchIn(*day.session);
  return latest && *latest <= end.lastSeenMs;
}

}  // namespace

AwayQuestions::AwayQuestions(tracker::LocalStore& store, std::function<std::string()> newId)
    : record_(store), newId_(std::move(newId)), startSign_(record_.load()) {}

void AwayQuestions::keepSign(core::EpochMs atMs, std::string kind) {
  lastKeptMs_ = atMs;
  try {
    record_.save({atMs, std::move(kind)});
  } catch (const tracker::LocalStoreError&) {
    // Only a later forgotten-end question is less exact; the next sign tries again.
  }
}

void AwayQuestions::away(const core::AwaySignal& signal) {
  ways_.insert(signal.kind);
  if (since_) return;  // already away: the user was last seen when the stretch began
  since_ = signal;
  // Idleness counted from before the last return (an input counter that ran on through a
  // sleep) begins at that return: no two stretches overlap.
  if (lastBack_ && since_->atMs < lastBack_->atMs) since_ = lastBack_;
  since_->kind = signal.kind;
  keepSign(since_->atMs, std::string(core::toString(signal.kind)));
}

void AwayQuestions::back(const core::AwaySignal& signal, const core::AwayDay& day,
                         core::EpochMs thresholdMs) {
  ways_.erase(signal.kind);
  if (!since_ || !ways_.empty()) return;
  const core::AwayStretch stretch = core::stretchBetween(*since_, signal);
  since_.reset();
  lastBack_ = signal;
  keepSign(signal.atMs, "input");
  ended(stretch, day, thresholdMs);
}

void AwayQuestions::active(core::EpochMs atMs, const core::AwayDay& day,
                           core::EpochMs thresholdMs) {
  if (since_) {
    // Input while locked or asleep is someone at the lock screen, not the user back.
    if (ways_ == std::set<core::AwayKind>{core::AwayKind::Idle})
      back({core::AwayKind::Idle, atMs, std::nullopt}, day, thresholdMs);
    return;
  }
  if (!lastKeptMs_ || atMs - *lastKeptMs_ >= signSavePeriodMs || atMs < *lastKeptMs_)
    keepSign(atMs, "input");
}

void AwayQuestions::ended(const core::AwayStretch& stretch, const core::AwayDay& day,
                          core::EpochMs thresholdMs) {
  const core::AwayStretch trueStretch = core::correctedForClockSteps(stretch);
  // A stretch that reaches back to an earlier day asks about the whole session, once.
  if (auto end = core::forgottenEnd(day, trueStretch.fromMs, thresholdMs, trueStretch.toMs)) {
    forgotten_ = Forgotten{newId_(), *end};
    return;
  }
  noted_.push_back({newId_(), stretch});
}

void AwayQuestions::checkStart(const core::AwayDay& day, core::EpochMs nowMs,
                               core::EpochMs thresholdMs) {
  if (startChecked_) return;
  startChecked_ = true;
  if (!startSign_) return;
  if (auto end = core::forgottenEnd(day, startSign_->atMs, thresholdMs, nowMs))
    forgotten_ = Forgotten{newId_(), *end};
  startSign_.reset();
}

void AwayQuestions::clear() {
  forgotten_.reset();
  noted_.clear();
}

std::optional<AwayPrompt> AwayQuestions::current(const core::AwayDay& day, core::EpochMs nowMs,
                                                 core::EpochMs thresholdMs) {
  if (forgotten_ && !stillForgotten(forgotten_->end, day)) forgotten_.reset();
  if (forgotten_) return AwayPrompt{forgotten_->id, std::nullopt, forgotten_->end};
  while (!noted_.empty()) {
    if (auto question = core::awayQuestion(day, noted_.front().stretch, thresholdMs, nowMs))
      return AwayPrompt{noted_.front().id, *question, std::nullopt};
    noted_.erase(noted_.begin());
  }
  return std::nullopt;
}

std::optional<AwayAnswerPunches> AwayQuestions::answer(const std::string& promptId,
                                                       AwayChoice choice, const core::AwayDay& day,
                                                       core::EpochMs nowMs,
                                                       core::EpochMs thresholdMs) {
  const std::optional<AwayPrompt> shown = current(day, nowMs, thresholdMs);
  if (!shown || shown->id != promptId) return std::nullopt;
  std::optional<AwayAnswerPunches> answered;
  if (shown->forgotten) {
    if (choice != AwayChoice::EndThen && choice != AwayChoice::StillRunning) return std::nullopt;
    forgotten_.reset();
    answered = AwayAnswerPunches{{}, shown->id};
    if (choice == AwayChoice::EndThen) answered->punches = core::punchesFor(*shown->forgotten);
    return answered;
  }
  core::AwayAnswer asked = core::AwayAnswer::KeepWork;
  if (choice == AwayChoice::RecordBreak)
    asked = core::AwayAnswer::RecordBreak;
  else if (choice == AwayChoice::EndWork && shown->away->offerEnd)
    asked = core::AwayAnswer::EndWork;
  else if (choice != AwayChoice::KeepWork)
    return std::nullopt;
  noted_.erase(noted_.begin());
  return AwayAnswerPunches{core::punchesFor(*shown->away, asked), shown->id};
}

}  // namespace zelk::ui
