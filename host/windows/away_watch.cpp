#include "host/windows/away_watch.h"

#include <wtsapi32.h>

#include <memory>
#include <optional>

#include "host/windows/owned_window.h"

namespace zelk::host::windows {
namespace {

constexpr wchar_t className[] = L"com.ovk.zelk-away";
constexpr UINT_PTR pollTimer = 1;

core::EpochMs wallNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The wall clock and the clock that runs on through sleep and is never set, read together.
core::AwaySignal signalNow(core::AwayKind kind, core::EpochMs ago = 0) {
  const auto uptime = static_cast<core::EpochMs>(GetTickCount64());
  return core::AwaySignal(kind, wallNowMs() - ago, uptime - ago);
}

// How long since the last input, in ms; none when the system does not say.
std::optional<core::EpochMs> idleMs() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof(info);
  if (!GetLastInputInfo(&info)) return std::nullopt;
  // Both 32-bit tick counts: the difference is right across their wrap.
  return static_cast<core::EpochMs>(static_cast<DWORD>(GetTickCount() - info.dwTime));
}

}  // namespace

AwayWatch::AwayWatch(AwayWatchCallbacks callbacks, AwayWatchOptions options)
    : callbacks_(std::move(callbacks)), options_(options) {
  window_ = createOwnedWindow(this, {.name = className},
                              {.exStyle = WS_EX_TOOLWINDOW, .style = WS_POPUP}, "the away window");
  sessionNotices_ = WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION) != FALSE;
  SetTimer(window_, pollTimer, static_cast<UINT>(options_.pollEvery.count()), nullptr);
}

AwayWatch::~AwayWatch() {
  if (!window_) return;
  KillTimer(window_, pollTimer);
  if (sessionNotices_) WTSUnRegisterSessionNotification(window_);
  DestroyWindow(window_);
}

void AwayWatch::going(core::AwayKind kind, bool waitForSave) {
  if (!callbacks_.away) return;
  auto saved = std::make_shared<bool>(false);
  callbacks_.away(signalNow(kind), [saved] { *saved = true; });
  if (!waitForSave) return;
  // The system suspends or ends the session once this message returns: the main loop is
  // served here until the engine has kept the instant, or for a short while at most.
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(options_.savedWithin.count());
  while (!*saved && GetTickCount64() < end) {
    MSG message;
    while (!*saved && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!*saved) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void AwayWatch::returned(core::AwayKind kind) {
  if (callbacks_.back) callbacks_.back(signalNow(kind));
}

void AwayWatch::pollInput() {
  const auto idle = idleMs();
  if (!idle) return;
  if (!idle_ && *idle >= options_.idleAfter.count()) {
    idle_ = true;
    // Away from the last input, not from the moment it was noticed.
    if (callbacks_.away) callbacks_.away(signalNow(core::AwayKind::Idle, *idle), nullptr);
    return;
  }
  if (idle_ && *idle < options_.idleAfter.count()) {
    idle_ = false;
    if (callbacks_.back) callbacks_.back(signalNow(core::AwayKind::Idle, *idle));
  }
  const ULONGLONG now = GetTickCount64();
  if (!idle_ && callbacks_.active &&
      now - lastActiveTold_ >= static_cast<ULONGLONG>(options_.activeEvery.count()) &&
      *idle < options_.pollEvery.count()) {
    lastActiveTold_ = now;
    callbacks_.active(wallNowMs() - *idle);
  }
}

LRESULT AwayWatch::onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window_) window_ = window;
  switch (message) {
    case WM_WTSSESSION_CHANGE:
      if (wParam == WTS_SESSION_LOCK && !locked_) {
        locked_ = true;
        going(core::AwayKind::Lock, false);
      } else if (wParam == WTS_SESSION_UNLOCK && locked_) {
        locked_ = false;
        returned(core::AwayKind::Lock);
      }
      return 0;
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMSUSPEND && !asleep_) {
        asleep_ = true;
        going(core::AwayKind::Sleep, true);
      } else if ((wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) && asleep_) {
        // Both come after a resume by hand; the first one counts.
        asleep_ = false;
        returned(core::AwayKind::Sleep);
      }
      return TRUE;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam) going(core::AwayKind::Shutdown, true);
      return 0;
    case WM_TIMER:
      if (wParam == pollTimer) pollInput();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace zelk::host::windows
