/*
 * Checks start-at-login entries in two layers: functions that quote, judge and locate desktop
 * entries as plain text, and a LaunchAtLogin object that works on real folders. Between them, two
 * tests hand the generated entry to GLib, so a reader the program does not own has to accept it.
 * The LaunchAtLogin tables build fresh folders for a row, plant files in them, call the object,
 * then read the outcome back from disk. The files written sit under temporary directories that go
 * away with their scope.
 */
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "host/linux/autostart.h"
#include "host/linux/autostart_entry.h"

namespace zelk::host {
namespace {

namespace fs = std::filesystem;

// Owns one uniquely named folder and deletes it with its contents at the end of the scope. It is
// meant to stay where it is declared: a copy would delete the same folder.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string of its
    // own. The pointer it returns leads into that string, and the assignment copies the text
    // before the string goes.
    std::string pattern = (fs::temp_directory_path() / "zelk-autostart-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// A file that cannot be opened gives nullopt, which differs from an empty file. Tests can thus
// compare with an optional and check absence and content in one step.
std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes missing parent folders first, so a test may name a file in a folder that does not exist
// yet. The unnamed stream closes at the end of its statement, so the text is written out before
// the caller reads or runs the file.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(AutostartEntry, QuotesExecArgumentsByTheDesktopEntryRules) {
  struct Row {
    std::string argument, expected;
  };
  // Two escapes stack: in /a\b the quoting turns one backslash into two and the key file turns
  // those into four. The tab row expects a backslash and a t, the key file's own escape. A percent
  // sign is doubled but needs no quotes, and an empty argument becomes a bare pair of quotes so
  // that it still counts as one.
  const Row rows[] = {
      {"/usr/bin/zelk", "/usr/bin/zelk"},
      {"--autostarted", "--autostarted"},
      {"/opt/My Apps/zelk", R"("/opt/My Apps/zelk")"},
      // Inside quotes ", `, $ and \ take a backslash, and the key file doubles every backslash.
      {R"(/a"b)", R"("/a\\"b")"},
      {"/a$b", R"("/a\\$b")"},
      {"/a`b", R"("/a\\`b")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      {"/a'b", R"("/a'b")"},
      {"/a%b", "/a%%b"},  // not a field code
      {"/a\tb", R"("/a\tb")"},
      {"", R"("")"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(quoteExecArgument(row.argument), row.expected) << row.argument;
  EXPECT_EQ(execValue({"/opt/My Apps/zelk", "--autostarted"}),
            R"("/opt/My Apps/zelk" --autostarted)");
}

TEST(AutostartEntry, ReadsDisabledEntriesAsADesktopDoes) {
  // Its one group is still open at the end, so a line appended by a row lands in [Desktop Entry].
  const std::string head = "[Desktop Entry]\nType=Application\nName=Zelk\nExec=zelk\n";
  struct Row {
    std::string name, text;
    bool enabled;
  };
  // A missing key leaves the entry on, while text without the entry group, or that is no key file,
  // counts as off.
  const Row rows[] = {
      {"ours", autostartEntryText("/usr/bin/zelk"), true},
      {"plain", head, true},
      {"hidden", head + "Hidden=true\n", false},
      {"not hidden", head + "Hidden=false\n", true},
      {"gnome off", head + "X-GNOME-Autostart-enabled=false\n", false},
      {"gnome on", head + "X-GNOME-Autostart-enabled=true\n", true},
      {"our hiding entry", hiddenEntryText(), false},
      {"no entry group", "[Something]\nExec=zelk\n", false},
      {"not a key file", "garbage", false},
  };
  for (const auto& row : rows) EXPECT_EQ(entryIsEnabled(row.text), row.enabled) << row.name;
}

TEST(AutostartEntry, FindsTheFoldersByTheBaseDirectoryRules) {
  struct Row {
    // Raw values of the environment variables, where nullptr means unset.
    const char *configHome, *configDirs, *home;
    std::string user;
    std::vector<std::string> system;
  };
  // Unset and empty both give the defaults, and relative paths are ignored: "rel::/b" loses its
  // relative and its empty piece and leaves /b. The order of the system folders is kept because an
  // earlier one takes precedence.
  const Row rows[] = {
      {nullptr, nullptr, "/home/u", "/home/u/.config/autostart", {"/etc/xdg/autostart"}},
      {"", "", "/home/u", "/home/u/.config/autostart", {"/etc/xdg/autostart"}},
      {"/cfg", "/a:/b", "/home/u", "/cfg/autostart", {"/a/autostart", "/b/autostart"}},
      {"relative", "rel::/b", "/home/u", "/home/u/.config/autostart", {"/b/autostart"}},
  };
  for (const auto& row : rows) {
    const auto dirs = autostartDirsFrom(row.configHome, row.configDirs, row.home);
    EXPECT_EQ(dirs.user, row.user);
    EXPECT_EQ(dirs.system, row.system);
  }
}

// The real reader: GLib parses our entry and starts the program it names, from a folder
// whose name holds the characters the quoting must carry. (GLib looks for the program before
// it expands "%%", so a path with "%" is left to the table above.)
TEST(AutostartEntry, StartsAnExecutableWhosePathNeedsEveryKindOfQuoting) {
  TempDir temp;
  const fs::path folder = temp.path / "My Apps 'q' \"dq\" \\back $HOME `tick`";
  const fs::path program = folder / "zelk";
  const fs::path out = temp.path / "arguments";
  // The script writes to a second name and renames it, so once the output file exists it is
  // complete. The wait below looks at nothing but its existence.
  writeFile(program,
            "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$ZELK_TEST_OUT.tmp\"\n"
            "mv \"$ZELK_TEST_OUT.tmp\" \"$ZELK_TEST_OUT\"\n");
  fs::permissions(program, fs::perms::owner_all);
  const fs::path entry = temp.path / "com.ovk.zelk.desktop";
  writeFile(entry, autostartEntryText(program.string()));
  // Set before the launch because the started program inherits the environment.
  setenv("ZELK_TEST_OUT", out.c_str(), 1);

  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  ASSERT_NE(info, nullptr);
  GError* error = nullptr;
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
      << (error ? error->message : "");
  g_object_unref(info);
  // The launch returns without waiting for the program, so this polls for up to 200 times 25 ms, 5
  // seconds.
  for (int i = 0; i < 200 && !fs::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(readFile(out), program.string() + "\n--autostarted\n");
}

// A desktop reads TryExec before anything else: an entry whose program has gone is skipped,
// not started and failed at every login.
TEST(AutostartEntry, IsSkippedOnceItsProgramIsGone) {
  TempDir temp;
  const fs::path program = temp.path / "bin dir" / "zelk";
  writeFile(program, "#!/bin/sh\n");
  fs::permissions(program, fs::perms::owner_all);
  const fs::path entry = temp.path / "com.ovk.zelk.desktop";
  writeFile(entry, autostartEntryText(program.string()));
  // TryExec holds one path, not a command line, so the space in it calls for no quotes.
  EXPECT_NE(readFile(entry)->find("\nTryExec=" + program.string() + "\n"), std::string::npos);

  GDesktopAppInfo* there = g_desktop_app_info_new_from_filename(entry.c_str());
  EXPECT_NE(there, nullptr);
  if (there) g_object_unref(there);
  // The entry stays as it was; the missing program alone makes the second load fail.
  fs::remove(program);
  GDesktopAppInfo* gone = g_desktop_app_info_new_from_filename(entry.c_str());
  EXPECT_EQ(gone, nullptr);
  if (gone) g_object_unref(gone);
}

// The order of the members matters: dirs is built from temp and login from dirs, and temp is
// destroyed last. The autostart folders do not exist until something is written there.
struct Folders {
  TempDir temp;
  AutostartDirs dirs{
      (temp.path / "home/autostart").string(),
      {(temp.path / "sys1/autostart").string(), (temp.path / "sys2/autostart").string()}};
  LaunchAtLogin login{dirs, "/opt/My Apps/zelk"};
  fs::path user() const { return fs::path(dirs.user) / "com.ovk.zelk.desktop"; }
  fs::path system(int i) const { return fs::path(dirs.system[i]) / "com.ovk.zelk.desktop"; }
};

TEST(LaunchAtLogin, EnablesDisablesAndOverridesTheXdgWay) {
  const std::string systemOn = autostartEntryText("/usr/bin/zelk");
  const std::string userHidden = hiddenEntryText();
  const std::string userGnomeOff =
      "[Desktop Entry]\nType=Application\nExec=zelk\nX-GNOME-Autostart-enabled=false\n";
  struct Row {
    std::string name;
    std::optional<std::string> user, system1, system2;
    bool before;
    bool userFileAfterDisable;  // a hiding entry is needed over an enabled system one
  };
  // The first file found decides. In the last row the hiding entry in the first system folder
  // masks the enabled one in the second, so disabling can simply drop the user's file.
  const Row rows[] = {
      {"nothing anywhere", {}, {}, {}, false, false},
      {"ours hidden", userHidden, {}, {}, false, false},
      {"ours off in GNOME's key", userGnomeOff, {}, {}, false, false},
      {"system-wide only", {}, systemOn, {}, true, true},
      {"system-wide in the second folder", {}, {}, systemOn, true, true},
      {"system-wide hidden by the user", userHidden, systemOn, {}, false, true},
      {"system-wide but disabled there", {}, userHidden, systemOn, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Folders f;
    if (row.user) writeFile(f.user(), *row.user);
    if (row.system1) writeFile(f.system(0), *row.system1);
    if (row.system2) writeFile(f.system(1), *row.system2);

    auto query = f.login.isEnabled();
    ASSERT_TRUE(query.ok()) << query.rejection();
    EXPECT_EQ(query.value(), row.before);

    ASSERT_TRUE(f.login.enable().ok());
    EXPECT_TRUE(f.login.isEnabled().value());
    EXPECT_EQ(readFile(f.user()), autostartEntryText("/opt/My Apps/zelk"));

    ASSERT_TRUE(f.login.disable().ok());
    EXPECT_FALSE(f.login.isEnabled().value());
    EXPECT_EQ(fs::exists(f.user()), row.userFileAfterDisable);
    ASSERT_TRUE(f.login.disable().ok());            // twice is fine
    EXPECT_EQ(readFile(f.system(0)), row.system1);  // system files are never touched
    // enable() made the folder, so it can be listed even when disable() has removed the entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dirs.user), {}),
              row.userFileAfterDisable ? 1 : 0);  // no temporary files left
  }
}

// At each start an entry that is on follows the running copy; one that is off, or only
// system-wide, is never switched on or copied.
TEST(LaunchAtLogin, AtEachStartAnEntryThatIsOnNamesTheRunningCopy) {
  // Differs from the program's own text and names another path, yet it is on, so a refresh has to
  // replace it whole.
  const std::string stale =
      "[Desktop Entry]\nType=Application\nName=Zelk\n"
      "Exec=/home/u/src/zelk/build/release/host/linux/zelk --autostarted\n";
  const std::string current = autostartEntryText("/opt/My Apps/zelk");
  struct Row {
    std::string name;
    std::optional<std::string> user, system;
    std::optional<std::string> userAfter;
  };
  const Row rows[] = {
      {"stale, from a build tree", stale, {}, current},
      {"stale, of an older copy's own writing", autostartEntryText("/usr/bin/zelk"), {}, current},
      {"already this copy's", current, {}, current},
      {"off", hiddenEntryText(), {}, hiddenEntryText()},
      {"off in GNOME's key",
       stale + "X-GNOME-Autostart-enabled=false\n",
       {},
       stale + "X-GNOME-Autostart-enabled=false\n"},
      {"none", {}, {}, {}},
      {"system-wide only", {}, autostartEntryText("/usr/bin/zelk"), {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Folders f;
    if (row.user) writeFile(f.user(), *row.user);
    if (row.system) writeFile(f.system(0), *row.system);
    const auto refreshed = f.login.refresh();
    ASSERT_TRUE(refreshed.ok()) << refreshed.rejection();
    // An empty userAfter demands that no file was created.
    EXPECT_EQ(readFile(f.user()), row.userAfter);
    EXPECT_EQ(readFile(f.system(0)), row.system);
  }
}

TEST(LaunchAtLogin, RejectsWhatTheFileSystemRefuses) {
  Folders f;
  // A folder where the entry should be: unreadable as an entry and not removable as one.
  fs::create_directories(f.user());
  EXPECT_FALSE(f.login.isEnabled().ok());
  EXPECT_FALSE(f.login.disable().ok());
  EXPECT_FALSE(f.login.refresh().ok());
  const auto enabled = f.login.enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_NE(enabled.rejection().find("could not write the login entry"), std::string::npos);

  // No folder can be made under a plain file.
  Folders g;
  // The user folder would be home/autostart, and making it under a plain file fails for root too,
  // unlike a check that rests on permissions.
  writeFile(g.temp.path / "home", "a file");
  EXPECT_FALSE(g.login.enable().ok());
}

}  // namespace
}  // namespace zelk::host
