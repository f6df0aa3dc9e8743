#pragma once

// Which view the window shows and at which size, from the tracker's state and the screen
// the user asked for. First match wins in both rules: a question about time away comes first
// (it is about the user's return, now), settings and hours before a conflict, a conflict
// before the end confirmation and the day's views.

#include <optional>
#include <string>
#include <string_view>

#include "core/work_status.h"
#include "tracker/tracker_state.h"
#include "ui/window_size.h"

namespace zelk::ui {

// The screen asked for; Main is whatever the day's status calls for.
enum class ViewKey { Main, Hours, Settings, ConfirmEnd };  // "main", "hours", ...
std::string_view toString(ViewKey key);

enum class Screen {
  SignIn,
  Away,  // a question about time away from the PC, before anything else
  Settings,
  Hours,
  Conflict,
  ConfirmEnd,
  NotStarted,
  Working,  // the offline variant while the tracker cannot reach the service
  OnBreak,
  Finished,
};
std::string_view toString(Screen screen);

struct ScreenState {
  tracker::AuthStatus auth = tracker::AuthStatus::Loading;
  ViewKey viewKey = ViewKey::Main;
  bool conflict = false;  // the tracker holds a start conflict
  core::WorkStatus status = core::WorkStatus::NotStarted;
  bool online = true;
  bool refused = false;     // the day's views carry punches the service did not record
  bool saveFailed = false;  // the day's views say a punch could not be saved on this PC
  // A question about time away waits for its answer.
  bool awayQuestion = false;
};

Screen chooseScreen(const ScreenState& state);
WindowSize chooseWindowSize(const ScreenState& state);

}  // namespace zelk::ui
