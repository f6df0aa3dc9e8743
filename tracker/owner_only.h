#pragma once
// Keeping the local store to the OS user it belongs to. The store holds the browser face's
// sign-in tokens, and SQLite gives its write-ahead log and shared-memory file the database
// file's own mode, so a folder and a database that nobody else can open keep every one of
// them private.

#include <filesystem>
#include <optional>
#include <string>

namespace zelk::tracker {

// Makes an existing folder of this user owner-only (0700), whoever made it and with what
// mode. A folder of another user, or one shared on purpose (the sticky bit, as /tmp has), is
// refused and left alone. Gives why the folder cannot be used, or nothing when it is private.
std::optional<std::string> keepFolderToOwner(const std::filesystem::path& folder);

// Takes read and write from everyone but the owner of `file` (0600 when it is created here).
// A missing file is created only when `create` is set; anything but a regular file is left for
// the caller to trip over. Gives why not, or nothing.
std::optional<std::string> keepFileToOwner(const std::filesystem::path& file, bool create);

}  // namespace zelk::tracker
