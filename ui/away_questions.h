#pragma once

// What the host's away signals have told the engine, and the questions they leave for the
// user: the stretches away noted on each return, answered one after another in the order they
// happened, and a session left running since the user was last seen (checked at start and on
// every return). Questions are worked out afresh against the day each time they are read
// (core/away.h), so one that the day has overtaken (a punch made from the tray meanwhile, an
// earlier answer that ended the day) is dropped rather than shown.
//
// It also keeps the last sign of the user on disk: at the first signal of every stretch away,
// at every return, and at most once a minute while there is input.
//
// Everything runs on the engine thread.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/away.h"
#include "tracker/last_sign.h"
#include "tracker/local_store.h"

namespace zelk::ui {

// One question on screen, with the id its answer is recorded under.
struct AwayPrompt {
  std::string id;
  std::optional<core::AwayQuestion> away;       // "You were away ..."
  std::optional<core::ForgottenEnd> forgotten;  // "You were last here ..."
  bool operator==(const AwayPrompt&) const = default;
};

enum class AwayChoice { RecordBreak, KeepWork, EndWork, EndThen, StillRunning };

// What an answer records, under the answer's id (tracker::Tracker::recordPast).
struct AwayAnswerPunches {
  std::vector<core::PastPunch> punches;
  std::string answerId;
};

class AwayQuestions {
 public:
  static constexpr core::EpochMs signSavePeriodMs = 60'000;

  // The last sign kept by an earlier run is read here, before any signal of this one can
  // replace it. `newId` makes the questions' ids.
  AwayQuestions(tracker::LocalStore& store, std::function<std::string()> newId);

  // The user went: the first such signal of a stretch begins it.
  void away(const core::AwaySignal& signal);
  // A way of going ended (unlock, resume, input after idleness). Once none is left the
  // stretch ends and is noted, or becomes the forgotten-end question for `day`.
  void back(const core::AwaySignal& signal, const core::AwayDay& day, core::EpochMs thresholdMs);
  // Input at `atMs`: ends a stretch that only idleness began; otherwise a sign of the user.
  void active(core::EpochMs atMs, const core::AwayDay& day, core::EpochMs thresholdMs);
  // Once, when the day is first known after a start: was a session left running?
  void checkStart(const core::AwayDay& day, core::EpochMs nowMs, core::EpochMs thresholdMs);
  // Forgets every question (the user switched the questions off, or signed out).
  void clear();

  bool isAway() const { return since_.has_value(); }
  bool startChecked() const { return startChecked_; }

  // The question to show now, with stale ones dropped; none when nothing is to be asked.
  std::optional<AwayPrompt> current(const core::AwayDay& day, core::EpochMs nowMs,
                                    core::EpochMs thresholdMs);
  // The answer to the question `promptId`, which then goes. None when that is not the
  // question shown now (a second click, a question the day overtook) or the choice is not
  // one it offers.
  std::optional<AwayAnswerPunches> answer(const std::string& promptId, AwayChoice choice,
                                          const core::AwayDay& day, core::EpochMs nowMs,
                                          core::EpochMs thresholdMs);

 private:
  struct Noted {
    std::string id;
    core::AwayStretch stretch;
  };
  struct Forgotten {
    std::string id;
    core::ForgottenEnd end;
  };
  // A stretch that ended: a forgotten end when it reaches that far, else a question.
  void ended(const core::AwayStretch& stretch, const core::AwayDay& day, core::EpochMs thresholdMs);
  void keepSign(core::EpochMs atMs, std::string kind);

  tracker::LastSignRecord record_;
  std::function<std::string()> newId_;
  std::optional<tracker::LastSign> startSign_;  // kept by the run before this one
  bool startChecked_ = false;
  std::optional<core::EpochMs> lastKeptMs_;
  std::optional<core::AwaySignal> since_;     // the signal that began the stretch under way
  std::optional<core::AwaySignal> lastBack_;  // the return that ended the last one
  std::set<core::AwayKind> ways_;             // the ways of going not yet ended
  std::optional<Forgotten> forgotten_;
  std::vector<Noted> noted_;  // oldest first
};

}  // namespace zelk::ui
