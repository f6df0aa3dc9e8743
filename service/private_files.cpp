/*
 * Makes a database's folder and files accessible to the service's own user alone, before SQLite
 * opens them. The folder is settled first, since whoever can write to it can replace the files
 * inside; then come the files that exist, and last the database file itself. A failed check throws
 * and ends the work there, leaving earlier changes in place.
 */
#include "service/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace zelk::service {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const std::string& what) {
  throw std::runtime_error(what + "; choose a folder of your own for the database");
}

void tighten(const std::string& path, const struct stat& st, mode_t mode) {
  // The mask includes the setuid, setgid and sticky bits, so a mode that differs only in those is
  // reset too.
  if ((st.st_mode & 07777) != mode && chmod(path.c_str(), mode) != 0)
    throw std::runtime_error("cannot make " + path + " private: " + std::strerror(errno));
}

}  // namespace

void makeDatabasePrivate(const std::string& dbPath) {
  const fs::path db = fs::absolute(dbPath);
  const std::string folder = db.parent_path().string();
  if (!fs::exists(folder)) {
    fs::create_directories(folder);
    // create_directories follows the umask, so the mode is set explicitly; parents created along
    // the way keep theirs.
    if (chmod(folder.c_str(), 0700) != 0)
      throw std::runtime_error("cannot make " + folder + " private");
  }
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) refuse(folder + " is not a folder");
  // Another user could put a file of their own where SQLite makes its companions.
  if ((st.st_mode & S_IWOTH) || (st.st_mode & S_ISVTX))
    refuse(folder + " is shared with other users");
  if (st.st_uid != geteuid()) refuse(folder + " belongs to another user");
  tighten(folder, st, 0700);

  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = db.string() + suffix;
    // lstat examines a link itself, so a symbolic link is refused below rather than followed.
    if (lstat(file.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) refuse(file + " is not a plain file");
    if (st.st_uid != geteuid()) refuse(file + " belongs to another user");
    tighten(file, st, 0600);
  }
  // Made here rather than by SQLite, which would follow the umask; its companions take the
  // database file's permissions.
  int fd = open(db.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Without O_TRUNC or O_EXCL, an existing database opens with its contents untouched.
  if (fd < 0)
    throw std::runtime_error("cannot create " + db.string() + ": " + std::strerror(errno));
  close(fd);
}

}  // namespace zelk::service
