#pragma once

// Notices the user leaving this PC and coming back, from what Windows tells a program: the
// session's lock and unlock (WTSRegisterSessionNotification), suspend and resume
// (WM_POWERBROADCAST), the end of the session (WM_QUERYENDSESSION, WM_ENDSESSION), and the
// time since the last input (GetLastInputInfo, read on a timer).
//
// All on the main thread: the messages come to a hidden top-level window of its own (a
// message-only window gets no broadcasts), and the callbacks are called there.

#include <windows.h>

#include <chrono>
#include <functional>

#include "core/away.h"

namespace zelk::host::windows {

struct AwayWatchCallbacks {
  // The user went. A suspend or the session's end waits a little (the main loop runs
  // meanwhile) until `saved` is called, so that the instant is kept before the PC stops.
  std::function<void(const core::AwaySignal&, std::function<void()> saved)> away;
  // A way of going ended: unlock, resume, input after idleness.
  std::function<void(const core::AwaySignal&)> back;
  // Input while the user is here, told at most once every `activeEvery`.
  std::function<void(core::EpochMs atMs)> active;
};

struct AwayWatchOptions {
  std::chrono::milliseconds idleAfter = std::chrono::minutes(1);
  std::chrono::milliseconds pollEvery = std::chrono::seconds(5);
  std::chrono::milliseconds activeEvery = std::chrono::minutes(1);
  std::chrono::milliseconds savedWithin = std::chrono::seconds(2);
};

class AwayWatch {
 public:
  // Throws std::runtime_error when its window cannot be made.
  explicit AwayWatch(AwayWatchCallbacks callbacks, AwayWatchOptions options = {});
  ~AwayWatch();
  AwayWatch(const AwayWatch&) = delete;
  AwayWatch& operator=(const AwayWatch&) = delete;

  // The window the system's messages come to (tests post to it).
  HWND window() const { return window_; }

 private:
  template <class Owner>
  friend LRESULT CALLBACK forwardToOwner(HWND, UINT, WPARAM, LPARAM);
  LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  void going(core::AwayKind kind, bool waitForSave);
  void returned(core::AwayKind kind);
  void pollInput();

  AwayWatchCallbacks callbacks_;
  AwayWatchOptions options_;
  HWND window_ = nullptr;
  bool sessionNotices_ = false;
  bool locked_ = false;
  bool asleep_ = false;
  bool idle_ = false;
  ULONGLONG lastActiveTold_ = 0;  // GetTickCount64 of the last `active`
};

}  // namespace zelk::host::windows
