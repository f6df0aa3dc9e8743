#pragma once

// zelk.exe --webview-selftest [REPORT-FILE]: on a machine with the real runtime, checks that
// the slots this program calls do what they are meant to (put/get round trips of settings, a
// page and its script answered from the host under the program's own content security
// policy, a message each way) and tells the person what it found: a message box with the
// verdict and the name of the report file (REPORT-FILE, or "Zelk web view self-test.txt" on
// the desktop), and the report on the console it was typed in, when there is one. The
// stand-in runtime of the tests cannot prove the slot order; this run can.

namespace zelk::host::windows::webview {

inline constexpr char selftestFlag[] = "--webview-selftest";

// 0 when every check passed. Reads its report file from the process's arguments.
int runSelftest();

}  // namespace zelk::host::windows::webview
