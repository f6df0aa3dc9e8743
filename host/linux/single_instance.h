#pragma once

// One copy of the program per user session. The first copy holds an exclusive lock on a
// file next to a Unix socket and listens on that socket; a later copy finds the lock taken,
// sends its hand-over message through the socket and ends. The lock, not the socket file,
// decides who is first: the kernel drops it with the process, so a socket left behind by a
// killed copy is simply removed and bound again by the next one.
//
// Both files live in $XDG_RUNTIME_DIR (a folder only this user may enter), else in the
// user's cache folder; a folder that others could write to is refused.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace zelk::host {

// Names formed from the application identifier, like the other copies' names.
std::string singleInstanceSocketName();  // "com.ovk.zelk-si"
std::string singleInstanceLockName();    // "com.ovk.zelk-si.lock"

// $XDG_RUNTIME_DIR when set, else $XDG_CACHE_HOME or ~/.cache. Throws std::runtime_error
// when none can be found.
std::filesystem::path singleInstanceFolder();

// The first copy's hold on the session: the locked file and the listening socket, both
// released when this goes. Descriptors are close-on-exec, so programs the host starts
// (a browser for a link) never keep the lock alive.
class FirstCopy {
 public:
  FirstCopy(int lockFd, int listenFd, std::filesystem::path socketPath);
  FirstCopy(FirstCopy&& other) noexcept;
  FirstCopy& operator=(FirstCopy&&) = delete;
  ~FirstCopy();

  // The bound, listening socket; the main loop accepts hand-overs on it.
  int listeningSocket() const { return listenFd_; }

 private:
  int lockFd_;
  int listenFd_;
  std::filesystem::path socketPath_;
};

// Becomes the first copy, or nullopt when another copy holds the lock. Throws
// std::runtime_error (with the system's reason) when the files cannot be made.
std::optional<FirstCopy> claimFirstCopy(const std::filesystem::path& folder);

// Sends `message` to the first copy and waits for its acknowledgement, all within `limit`
// (the first copy may still be binding its socket: connecting is retried meanwhile). True
// when the first copy confirmed it.
bool handOverToFirstCopy(const std::filesystem::path& folder, const std::string& message,
                         std::chrono::milliseconds limit);

// The byte the first copy answers with once it has taken a hand-over.
inline constexpr char handOverAcknowledgement = '\x06';

}  // namespace zelk::host
