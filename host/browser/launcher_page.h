#pragma once

#include <filesystem>
#include <string_view>

namespace zelk::host::browser {

// Where the launcher page goes: $XDG_RUNTIME_DIR (the user's own, 0700), else ~/.cache;
// empty when neither can be found.
std::filesystem::path launcherFolder();

// Writes a small page, readable by its owner only, that sends the browser on to `address`.
// The browser is started with this file's name, so the address and the key in it never
// stand on a command line, where every user of the machine can read them. The page is
// written whole under a temporary name and then renamed over the old one, so a browser never
// reads half of it. Throws std::system_error when it cannot be written.
void writeLauncherPage(const std::filesystem::path& file, std::string_view address);

}  // namespace zelk::host::browser
