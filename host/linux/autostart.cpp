/*
 * Switches launch at login on and off by writing, hiding or deleting the user's autostart file,
 * and tells whether a desktop would start the entry. File access happens here; the entry's text
 * and its meaning come from autostartEntryText, hiddenEntryText and entryIsEnabled. A missing file
 * is read as an empty optional and any other read error as a Rejection, which the operations pass
 * on before they write anything.
 */
#include "host/linux/autostart.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace zelk::host {
namespace {

std::string userEntryPath(const AutostartDirs& dirs) {
  return dirs.user + "/" + std::string(autostartFileName);
}

Rejection failure(std::string_view what, const std::string& path, std::string_view why) {
  return Rejection{std::string(what) + " " + path + ": " + std::string(why)};
}

// The entry's text, nullopt when there is no such file.
Outcome<std::optional<std::string>> readEntry(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    // Only a missing file counts as absent. Any other error, such as a denied read, is reported,
    // so it is not mistaken for launch at login being off.
    const bool absent = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    const std::string why = error->message;
    g_error_free(error);
    if (absent) return std::optional<std::string>{};
    return failure("could not read the login entry", path, why);
  }
  std::string text(contents, length);
  g_free(contents);
  return std::optional<std::string>{std::move(text)};
}

// The first system-wide entry of our name, the one a desktop reads when the user has none.
Outcome<std::optional<std::string>> readSystemEntry(const AutostartDirs& dirs) {
  for (const auto& dir : dirs.system) {
    auto entry = readEntry(dir + "/" + std::string(autostartFileName));
    // The search ends at the first file found, even a disabled one, or at the first read error; a
    // later folder counts only while the earlier ones have no such file.
    if (!entry.ok() || entry.value()) return entry;
  }
  return std::optional<std::string>{};
}

Outcome<> writeEntry(const AutostartDirs& dirs, const std::string& text) {
  // Succeeds when the folder is already there; the mode applies only to folders it has to create.
  if (g_mkdir_with_parents(dirs.user.c_str(), 0700) != 0)
    return failure("could not create the folder", dirs.user, std::strerror(errno));
  const std::string path = userEntryPath(dirs);
  GError* error = nullptr;
  // Written to a temporary file, synced and renamed over the old one: a crash leaves either
  // the old entry or the new one, never half of one.
  const auto flags = static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                        G_FILE_SET_CONTENTS_DURABLE);
  if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()), flags,
                                0644, &error)) {
    const std::string why = error->message;
    g_error_free(error);
    return failure("could not write the login entry", path, why);
  }
  return done();
}

}  // namespace

LaunchAtLogin::LaunchAtLogin(AutostartDirs dirs, std::string executable)
    : dirs_(std::move(dirs)), executable_(std::move(executable)) {}

LaunchAtLogin LaunchAtLogin::fromEnvironment() {
  return LaunchAtLogin(autostartDirsFrom(std::getenv("XDG_CONFIG_HOME"),
                                         std::getenv("XDG_CONFIG_DIRS"), std::getenv("HOME")),
                       runningExecutablePath());
}

Outcome<bool> LaunchAtLogin::isEnabled() const {
  auto entry = readEntry(userEntryPath(dirs_));
  // A user file decides alone, even when it is disabled or hidden. The system folders are asked
  // only when it is absent.
  if (entry.ok() && !entry.value()) entry = readSystemEntry(dirs_);
  if (!entry.ok()) return Rejection{entry.rejection()};
  return entry.value() && entryIsEnabled(*entry.value());
}

Outcome<> LaunchAtLogin::enable() const {
  if (executable_.empty()) return Rejection{"the program's own path is unknown"};
  return writeEntry(dirs_, autostartEntryText(executable_));
}

Outcome<> LaunchAtLogin::refresh() const {
  const auto entry = readEntry(userEntryPath(dirs_));
  if (!entry.ok()) return Rejection{entry.rejection()};
  if (!entry.value() || !entryIsEnabled(*entry.value())) return done();
  if (executable_.empty()) return Rejection{"the program's own path is unknown"};
  const std::string current = autostartEntryText(executable_);
  // The whole text is compared, so an enabled entry that differs in anything, not just the path,
  // is replaced.
  if (*entry.value() == current) return done();
  return writeEntry(dirs_, current);
}

Outcome<> LaunchAtLogin::disable() const {
  const auto system = readSystemEntry(dirs_);
  if (!system.ok()) return Rejection{system.rejection()};
  // Deleting the user's file would uncover this system entry and the program would still start at
  // login, so a hiding entry takes its place.
  if (system.value() && entryIsEnabled(*system.value()))
    return writeEntry(dirs_, hiddenEntryText());
  const std::string path = userEntryPath(dirs_);
  // A file that was never there already gives the wanted result, so ENOENT is not a failure.
  if (g_unlink(path.c_str()) != 0 && errno != ENOENT)
    return failure("could not remove the login entry", path, std::strerror(errno));
  return done();
}

std::string runningExecutablePath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace zelk::host
