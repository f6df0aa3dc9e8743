// The away watch under the messages Windows sends: lock and unlock, suspend and resume, the
// session's end; each told once, with the instant it happened.
#include "host/windows/away_watch.h"

#include <windows.h>

#include <wtsapi32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::host::windows {
namespace {

TEST(AwayWatch, TheSystemsMessagesBecomeAwayAndBackOnceEach) {
  std::vector<std::string> told;
  core::EpochMs lockedAt = 0;
  // An hour of idle time is far longer than the test runs, so idleness adds nothing to the list.
  AwayWatch watch({.away =
                       [&](const core::AwaySignal& signal, std::function<void()> saved) {
                         told.push_back("away " + std::string(core::toString(signal.kind)));
                         if (signal.kind == core::AwayKind::Lock) lockedAt = signal.atMs;
                         EXPECT_TRUE(signal.uptimeMs.has_value());
                         // Reports the instant as kept at once, so the suspend below need not wait
                         // out its limit.
                         if (saved) saved();
                       },
                   .back =
                       [&](const core::AwaySignal& signal) {
                         told.push_back("back " + std::string(core::toString(signal.kind)));
                       },
                   .active = nullptr},
                  {.idleAfter = std::chrono::hours(1)});
  const HWND window = watch.window();
  // SendMessageW returns only after the window has handled the message, so the test needs no
  // message loop of its own.
  SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);  // said twice: once
  SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
  SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);  // the same resume
  // The end of a session comes in two steps: TRUE here lets it go on, and TRUE as wParam of
  // WM_ENDSESSION says it is really ending. Together they add a single "away shutdown".
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageW(window, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(told, (std::vector<std::string>{"away lock", "back lock", "away sleep", "back sleep",
                                            "away shutdown"}));
  using namespace std::chrono;
  const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Also fails if the lock was never told, as lockedAt would still be 0 and the difference the
  // whole time since 1970.
  EXPECT_LE(now - lockedAt, 5000);
}

TEST(AwayWatch, ASuspendWaitsForTheInstantToBeKeptButNotForever) {
  std::function<void()> kept;
  AwayWatch watch(
      {.away = [&](const core::AwaySignal&,
                   std::function<void()> saved) { kept = std::move(saved); },
       .back = nullptr,
       .active = nullptr},
      {.idleAfter = std::chrono::hours(1), .savedWithin = std::chrono::milliseconds(300)});
  const ULONGLONG before = GetTickCount64();
  SendMessageW(watch.window(), WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  const ULONGLONG waited = GetTickCount64() - before;
  // The lower bound sits 50 ms under the limit because GetTickCount64 moves in steps of roughly 10
  // to 16 ms.
  EXPECT_GE(waited, 250u);  // nobody kept it: the suspend went ahead after the limit
  EXPECT_LT(waited, 5000u);
  ASSERT_TRUE(kept);
  kept();  // late, and harmless
}

}  // namespace
}  // namespace zelk::host::windows
