#pragma once

// The running program: the window with its web view, the tray icon, the host calls served
// on the GTK main loop, the hand-over from later copies, and the engine on its own thread.
// Made after GTK has started and the single-instance lock is held; run() serves the main
// loop until the interface quits.

#include <memory>
#include <string>
#include <vector>

#include "host/linux/single_instance.h"

namespace zelk::host {

struct ShellOptions {
  std::vector<std::string> arguments;  // this process's, the program path first
  bool automation = false;             // WebKit's WebDriver may take the web view (tests)
};

class Shell {
 public:
  // Throws std::runtime_error when the window or the tray icon cannot be made.
  Shell(FirstCopy firstCopy, ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Serves the main loop until the interface asks to quit; the exit status.
  int run();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace zelk::host
