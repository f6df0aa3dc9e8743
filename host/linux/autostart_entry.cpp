/*
 * Builds the text of the login entry, judges the text of an existing one, and works out the
 * autostart folders from environment values. Writing an Exec value passes through two layers:
 * quoteExecArgument applies the command-line quoting and then escapeKeyFileString the file
 * format's escapes, the reverse of the order in which a reader undoes them. Reading goes through
 * GLib's key file parser.
 */
#include "host/linux/autostart_entry.h"

#include <glib.h>

#include <memory>

#include "host/common/app_identity.h"
#include "host/common/launch_arguments.h"

namespace zelk::host {
namespace {

// Handed to GLib through data(), which works because the view covers a whole string literal and so
// ends in a null byte.
constexpr std::string_view entryGroup = "Desktop Entry";
// Any of these puts an argument in quotes. The percent sign is not listed because it is doubled
// with or without quotes.
constexpr std::string_view reservedInExec = " \t\n\"'\\><~|&;$*?#()`";

bool usableBaseDir(const char* value) {
  return value != nullptr && value[0] == '/';
}

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// The key file's string escapes, which a reader undoes before it looks at quotes.
std::string escapeKeyFileString(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// False only for a key that is present and reads as that boolean.
bool flagIs(GKeyFile* file, const char* key, bool expected) {
  GError* error = nullptr;
  const bool value = g_key_file_get_boolean(file, entryGroup.data(), key, &error);
  // A missing key, or a value that is not a boolean, matches neither true nor false, so it does
  // not switch an entry off.
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  return value == expected;
}

}  // namespace

AutostartDirs autostartDirsFrom(const char* configHome, const char* configDirs, const char* home) {
  AutostartDirs dirs;
  if (usableBaseDir(configHome)) {
    dirs.user = std::string(configHome) + "/autostart";
  } else {
    dirs.user = std::string(usableBaseDir(home) ? home : "") + "/.config/autostart";
  }
  std::string_view list = configDirs != nullptr && configDirs[0] != '\0' ? configDirs : "/etc/xdg";
  // Runs once per colon and once more for the last piece. For "/a:b:/c" it keeps /a/autostart and
  // /c/autostart and drops the relative "b".
  while (true) {
    const auto colon = list.find(':');
    const std::string dir(list.substr(0, colon));
    if (usableBaseDir(dir.c_str())) dirs.system.push_back(dir + "/autostart");
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return dirs;
}

std::string quoteExecArgument(std::string_view argument) {
  std::string quoted;
  // An empty argument needs the quotes too, or it would vanish between the separating spaces.
  const bool needsQuotes =
      argument.empty() || argument.find_first_of(reservedInExec) != std::string_view::npos;
  if (needsQuotes) quoted += '"';
  for (const char c : argument) {
    if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  if (needsQuotes) quoted += '"';
  // The file escapes must come last, over the backslashes just added: a$b is first quoted as
  // "a\$b" and then stored as "a\\$b".
  return escapeKeyFileString(quoted);
}

std::string execValue(const std::vector<std::string>& arguments) {
  std::string value;
  for (const auto& argument : arguments) {
    // Even an empty argument adds two quote characters, so the value is empty only before the
    // first argument.
    if (!value.empty()) value += ' ';
    value += quoteExecArgument(argument);
  }
  return value;
}

std::string autostartEntryText(std::string_view executable) {
  // The name and comment are plain ASCII of our own, safe in a key file as they stand.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         std::string(appIdentity.productName) +
         "\n"
         "Comment=" +
         std::string(appIdentity.description) +
         "\n"
         "Exec=" +
         execValue({std::string(executable), std::string(autostartedArgument)}) +
         "\n"
         // A desktop skips the entry while this file is missing (a removed package, a deleted
         // build), instead of failing to start it at every login.
         "TryExec=" +
         escapeKeyFileString(executable) +
         "\n"
         "Icon=" +
         std::string(appIdentity.identifier) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string hiddenEntryText() {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         std::string(appIdentity.productName) +
         "\n"
         "Hidden=true\n";
}

bool entryIsEnabled(std::string_view text) {
  KeyFile file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
    return false;
  // Without this check, text that parses but lacks the group would count as enabled, since neither
  // flag would be found in it.
  if (!g_key_file_has_group(file.get(), entryGroup.data())) return false;
  return !flagIs(file.get(), "Hidden", true) &&
         !flagIs(file.get(), "X-GNOME-Autostart-enabled", false);
}

}  // namespace zelk::host
