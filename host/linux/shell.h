#pragma once

// The GTK side of the desktop program: the window with its web view, the tray icon, the
// vault, notifications, the hand-over from later copies and the network monitor, all on the
// GTK main loop. Made by DesktopProgram once GTK has started and the single-instance lock is
// held; the program runs the engine beside it.
//
// The web view, with its web context and processes, lives only while it may be needed: made
// when the window is to be shown, let go once the window has been hidden for a grace time
// (30 s; ZELK_HIDDEN_GRACE_MS sets another), and the window comes on the screen only once the
// page has drawn the engine's tree of the moment.

#include <memory>
#include <string>
#include <vector>

#include "host/common/desktop_program.h"
#include "host/linux/single_instance.h"

namespace zelk::host {

struct LinuxShellOptions {
  std::vector<std::string> arguments;  // this process's, the program path first
  bool automation = false;             // WebKit's WebDriver may take the web view (tests)
};

class LinuxShell final : public DesktopProgram::Shell {
 public:
  // Throws std::runtime_error when the tray icon cannot be made.
  LinuxShell(DesktopProgram& program, FirstCopy firstCopy, LinuxShellOptions options);
  ~LinuxShell() override;
  LinuxShell(const LinuxShell&) = delete;
  LinuxShell& operator=(const LinuxShell&) = delete;

  HostPlatform& platform() override;
  void postToMain(std::function<void()> task) override;
  void sendToPage(const std::string& message) override;
  void runLoop() override;
  void endLoop() override;
  void close() override;

 private:
  struct OnMainThread;
  std::unique_ptr<OnMainThread> onMain_;
};

}  // namespace zelk::host
