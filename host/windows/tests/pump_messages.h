#pragma once

// Runs the calling thread's message loop for a while, as a program's main loop would, so that
// posted messages, timers and the shell's callbacks reach the windows a test made.

#include <windows.h>

namespace zelk::host::windows::test_support {

inline void pumpMessages(int milliseconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  while (GetTickCount64() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

}  // namespace zelk::host::windows::test_support
