#pragma once

// The XDG autostart entry as text: how it is written and how a desktop reads it. Plain
// functions, no file access, so every rule can be checked against a table.

#include <string>
#include <string_view>
#include <vector>

namespace zelk::host {

// Where the desktop looks for autostart entries: the user's folder first, then each system
// folder in order of preference. A user file of a given name hides every system file of it.
struct AutostartDirs {
  std::string user;                 // $XDG_CONFIG_HOME/autostart
  std::vector<std::string> system;  // each of $XDG_CONFIG_DIRS, then /autostart
};

// From the values of XDG_CONFIG_HOME, XDG_CONFIG_DIRS and HOME (nullptr when unset). A value
// that is empty or not an absolute path is ignored, as the base directory rules require.
AutostartDirs autostartDirsFrom(const char* configHome, const char* configDirs, const char* home);

inline constexpr std::string_view autostartFileName = "com.ovk.zelk.desktop";

// One Exec argument quoted by the Desktop Entry rules: in double quotes when it holds a
// reserved character, with ", `, $ and \ escaped inside them, % doubled (no field code), and
// the key file's own escapes (\\, \n, \t, \r) applied over that.
std::string quoteExecArgument(std::string_view argument);

// The Exec value: each argument quoted, separated by single spaces.
std::string execValue(const std::vector<std::string>& arguments);

// The whole entry that starts `executable` with --autostarted at login, while that file is
// there (TryExec).
std::string autostartEntryText(std::string_view executable);

// An entry that only hides a system-wide one of the same name.
std::string hiddenEntryText();

// Whether a desktop would start this entry: it parses as a desktop entry and neither
// Hidden=true nor X-GNOME-Autostart-enabled=false is set.
bool entryIsEnabled(std::string_view text);

}  // namespace zelk::host
