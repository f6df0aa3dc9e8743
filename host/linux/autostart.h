#pragma once

// Launch at login through the XDG autostart entry com.ovk.zelk.desktop. The three operations
// block on the file system, so the caller runs them on a worker thread; they keep no state
// between calls and read the folders afresh each time.

#include <string>

#include "host/common/outcome.h"
#include "host/linux/autostart_entry.h"

namespace zelk::host {

class LaunchAtLogin {
 public:
  // `executable` is the full path the entry starts (see runningExecutablePath).
  LaunchAtLogin(AutostartDirs dirs, std::string executable);

  // The folders of this session's environment and the running executable.
  static LaunchAtLogin fromEnvironment();

  // Whether the entry the desktop would read (the user's, else the first system-wide one)
  // exists and is not disabled.
  Outcome<bool> isEnabled() const;
  // Writes the user's entry, atomically, which also overrides a disabled or hidden one.
  Outcome<> enable() const;
  // Removes the user's entry, or, when a system-wide entry would start the program, writes a
  // user entry with Hidden=true over it. Nothing to disable is success.
  Outcome<> disable() const;
  // Called at every start, on a worker thread: while the user's entry is on, it is written
  // again for the running executable when it names another, so an entry made by a copy that
  // has moved or gone (a build tree, a package since removed) follows the copy in use. An
  // entry that is off or absent is left alone, since only the user switches it on.
  Outcome<> refresh() const;

 private:
  AutostartDirs dirs_;
  std::string executable_;
};

// The full path of this process's executable, from /proc/self/exe; empty if unreadable.
std::string runningExecutablePath();

}  // namespace zelk::host
