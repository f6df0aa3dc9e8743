#pragma once

// zelk.exe --webview-selftest: on a machine with the real runtime, checks that the slots
// this program calls do what they are meant to (put/get round trips of settings, a
// resource request answered from the host, a message each way) and prints what it found.
// The stand-in runtime of the tests cannot prove the slot order; this run can.

namespace zelk::host::windows::webview {

// 0 when every check passed.
int runSelftest();

}  // namespace zelk::host::windows::webview
