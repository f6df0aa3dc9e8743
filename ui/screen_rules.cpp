/*
 * Maps one ScreenState to a screen and to a window size, and gives both enums their text names.
 * chooseScreen and chooseWindowSize depend on nothing but that state and do not call each other,
 * so a new status or view has to be weighed in both. Each is a chain of early returns, which makes
 * the order of the tests part of the rule.
 */
#include "ui/screen_rules.h"

namespace zelk::ui {

std::string_view toString(ViewKey key) {
  switch (key) {
    case ViewKey::Main:
      return "main";
    case ViewKey::Hours:
      return "hours";
    case ViewKey::Settings:
      return "settings";
    case ViewKey::ConfirmEnd:
      return "confirm-end";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new enumerator lacks a case.
  return "main";
}

std::string_view toString(Screen screen) {
  switch (screen) {
    case Screen::SignIn:
      return "sign-in";
    case Screen::Away:
      return "away";
    case Screen::Settings:
      return "settings";
    case Screen::Hours:
      return "hours";
    case Screen::Conflict:
      return "conflict";
    case Screen::ConfirmEnd:
      return "confirm-end";
    case Screen::NotStarted:
      return "not-started";
    case Screen::Working:
      return "working";
    case Screen::OnBreak:
      return "on-break";
    case Screen::Finished:
      return "finished";
  }
  return "not-started";
}

Screen chooseScreen(const ScreenState& state) {
  using core::WorkStatus;
  if (state.auth == tracker::AuthStatus::SignedOut) return Screen::SignIn;
  if (state.awayQuestion) return Screen::Away;
  if (state.viewKey == ViewKey::Settings) return Screen::Settings;
  if (state.viewKey == ViewKey::Hours) return Screen::Hours;
  if (state.conflict) return Screen::Conflict;
  // With NotStarted or Finished the request is passed over and the status decides: ConfirmEnd on a
  // finished day gives Screen::Finished.
  if (state.viewKey == ViewKey::ConfirmEnd &&
      (state.status == WorkStatus::Working || state.status == WorkStatus::OnBreak))
    return Screen::ConfirmEnd;
  switch (state.status) {
    case WorkStatus::NotStarted:
      return Screen::NotStarted;
    case WorkStatus::Working:
      return Screen::Working;
    case WorkStatus::OnBreak:
      return Screen::OnBreak;
    case WorkStatus::Finished:
      return Screen::Finished;
  }
  return Screen::NotStarted;
}

WindowSize chooseWindowSize(const ScreenState& state) {
  using core::WorkStatus;
  // Loading takes this size too, whereas chooseScreen sends only SignedOut to the sign-in screen.
  if (state.auth != tracker::AuthStatus::SignedIn) return sizeSignedOut;
  if (state.awayQuestion) return sizeDay;
  if (state.viewKey == ViewKey::Hours) return sizeHours;
  if (state.viewKey == ViewKey::Settings) return sizeSettings;
  // Working while offline passes this test but neither of the inner ones, so it drops through to
  // sizeFull.
  if (state.viewKey == ViewKey::Main && !state.conflict && !state.refused && !state.saveFailed) {
    if (state.status == WorkStatus::NotStarted) return sizeNotStarted;
    if (state.status == WorkStatus::OnBreak || state.status == WorkStatus::Finished ||
        (state.status == WorkStatus::Working && state.online))
      return sizeDay;
  }
  // A conflict, the end confirmation (kept as the key whatever the status), the offline
  // working day and a day that tells of refused punches or of a punch that could not be
  // saved need the tall window.
  return sizeFull;
}

}  // namespace zelk::ui
