/*
 * Picks the folder for the launcher page and writes the page there. writeLauncherPage fills a
 * temporary file beside the target and renames it only after the write and close have succeeded,
 * so a failure up to then leaves an existing page as it was.
 */
#include "host/browser/launcher_page.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace zelk::host::browser {
namespace {

// Reads errno when it throws, so callers that clean up first have to put the saved value back.
[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string page(std::string_view address) {
  const std::string target(address);
  return "<!doctype html>\n<meta charset=\"utf-8\">\n<title>Zelk</title>\n"
         "<meta name=\"referrer\" content=\"no-referrer\">\n"
         "<meta http-equiv=\"refresh\" content=\"0; url=" +
         target +
         "\">\n"
         "<p><a href=\"" +
         target + "\">Open Zelk</a></p>\n";
}

}  // namespace

std::filesystem::path launcherFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value is passed over, since a relative folder would depend on
  // where the program was started.
  if (runtime != nullptr && *runtime == '/') return runtime;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return std::filesystem::path(home) / ".cache";
  return {};
}

void writeLauncherPage(const std::filesystem::path& file, std::string_view address) {
  std::filesystem::create_directories(file.parent_path());
  // The same folder keeps the rename within one filesystem, where it replaces the old page in one
  // step.
  std::string temporary = file.string() + ".XXXXXX";
  // mkstemp makes the file 0600 whatever the umask.
  const int fd = mkstemp(temporary.data());
  if (fd < 0) fail("cannot write " + file.string());
  const std::string text = page(address);
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      unlink(temporary.c_str());
      errno = error;
      fail("cannot write " + file.string());
    }
    written += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 || rename(temporary.c_str(), file.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    fail("cannot write " + file.string());
  }
}

}  // namespace zelk::host::browser
