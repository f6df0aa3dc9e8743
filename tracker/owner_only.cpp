/*
 * Takes group and other permissions off a folder and a file, refusing a folder that another user
 * owns or that is shared. Both functions answer with a text saying why it failed, or nothing on
 * success; on Windows they touch nothing and succeed at once.
 */
#include "tracker/owner_only.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace zelk::tracker {

#ifdef _WIN32

// The per-user application data folder is closed to other users by its own access list.
std::optional<std::string> keepFolderToOwner(const std::filesystem::path&) {
  return std::nullopt;
}
std::optional<std::string> keepFileToOwner(const std::filesystem::path&, bool) {
  return std::nullopt;
}

#else

namespace {

constexpr mode_t othersBits = S_IRWXG | S_IRWXO;

std::string failed(const char* what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

std::string notOurs(const std::filesystem::path& folder, const char* why) {
  return "the folder " + folder.string() + " " + why +
         "; the sign-in is kept there, so choose a folder of your own (ZELK_DATA_DIR)";
}

}  // namespace

std::optional<std::string> keepFolderToOwner(const std::filesystem::path& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return failed("cannot read", folder, errno);
  if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
  if (info.st_uid != geteuid()) return notOurs(folder, "belongs to another user of this PC");
  // Mode 0750 leaves 0050 under the mask and goes on to the steps below; 0700 leaves 0 and is
  // done.
  if ((info.st_mode & othersBits) == 0) return std::nullopt;
  if ((info.st_mode & S_ISVTX) != 0) return notOurs(folder, "is shared with other users");
  if (chmod(folder.c_str(), S_IRWXU) != 0) return failed("cannot make private", folder, errno);
  return std::nullopt;
}

std::optional<std::string> keepFileToOwner(const std::filesystem::path& file, bool create) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. Read access is
  // enough, because fchmod asks for ownership, not write access.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0);
  const int fd = open(file.c_str(), flags, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (!create && errno == ENOENT) return std::nullopt;
    return failed("cannot open", file, errno);
  }
  std::optional<std::string> why;
  struct stat info {};
  // Working on the descriptor means the file examined is the file changed. The mask keeps the
  // owner's bits as they are: 0644 becomes 0600, 0755 becomes 0700.
  if (fstat(fd, &info) != 0)
    why = failed("cannot read", file, errno);
  else if (S_ISREG(info.st_mode) && (info.st_mode & othersBits) != 0 &&
           fchmod(fd, info.st_mode & S_IRWXU) != 0)
    why = failed("cannot make private", file, errno);
  close(fd);
  return why;
}

#endif

}  // namespace zelk::tracker
