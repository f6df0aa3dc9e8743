/*
 * Gives one process a hold on a folder through an exclusive lock file with a listening Unix socket
 * beside it, and lets other processes pass that holder a message. claimFirstCopy checks the
 * folder, takes the lock, and only then replaces the socket; when it returns nullopt, the caller
 * can turn to handOverToFirstCopy with the same folder. The two sides share no state but the
 * folder and the names built from the application identifier. Descriptors sit in closing guards
 * until a FirstCopy takes them over.
 */
#include "host/linux/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "host/common/app_identity.h"

namespace zelk::host {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A folder whose files nobody else could have placed or replaced.
void checkPrivate(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) fail("cannot use " + folder.string());
  // 022 is the write bits of group and others: mode 0755 leaves 0 and passes, 0775 leaves 020 and
  // is refused. stat follows a link, so the folder it points to is judged.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
    throw std::runtime_error(folder.string() + " is not a folder private to this user");
}

sockaddr_un socketAddress(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path))
    throw std::runtime_error("the path " + text + " is too long for a socket");
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

int remainingMs(Clock::time_point deadline) {
  // Rounded up, so a wait never ends before the deadline.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  // poll waits without limit on a negative timeout, so a deadline 3 ms past has to give 0, not -3.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The time left is worked out again after each signal, so interruptions do not stretch the wait.
// True may also mean an error or a hang-up, which the caller's next call on the socket reports.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, remainingMs(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

// A connected socket to the first copy, or -1 once the deadline has passed.
int connectBefore(const sockaddr_un& address, Clock::time_point deadline) {
  for (;;) {
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return -1;
    int done = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (done == 0) return fd.release();
    // A full backlog: the first copy is busy but alive.
    if (errno == EAGAIN || errno == EINPROGRESS) {
      if (waitFor(fd.get(), POLLOUT, deadline)) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0) return fd.release();
      }
    }
    // Not bound yet (the first copy is starting) or refused: try again shortly.
    if (remainingMs(deadline) == 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(25, remainingMs(deadline))));
  }
}

}  // namespace

std::string singleInstanceSocketName() {
  return std::string(appIdentity.identifier) + "-si";
}

std::string singleInstanceLockName() {
  return singleInstanceSocketName() + ".lock";
}

// Empty and relative values are passed over, and the next variable is tried. Copies that come to
// different folders do not see each other's lock.
fs::path singleInstanceFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
    return runtime;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') return cache;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return fs::path(home) / ".cache";
  throw std::runtime_error(
      "no folder for the single-instance lock (XDG_RUNTIME_DIR and HOME are unset)");
}

FirstCopy::FirstCopy(int lockFd, int listenFd, fs::path socketPath)
    : lockFd_(lockFd), listenFd_(listenFd), socketPath_(std::move(socketPath)) {}

// The source is left with -1 for both descriptors, so its destructor neither removes the socket
// file nor closes anything.
FirstCopy::FirstCopy(FirstCopy&& other) noexcept
    : lockFd_(std::exchange(other.lockFd_, -1)),
      listenFd_(std::exchange(other.listenFd_, -1)),
      socketPath_(std::move(other.socketPath_)) {}

FirstCopy::~FirstCopy() {
  if (listenFd_ >= 0) {
    // Removed while the lock is still held, so no later copy's socket is taken away.
    ::unlink(socketPath_.c_str());
    ::close(listenFd_);
  }
  // Closing releases the lock; the lock file stays, since removing it could let two copies lock
  // different files under one name.
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::optional<FirstCopy> claimFirstCopy(const fs::path& folder) {
  std::error_code ignored;
  if (!fs::exists(folder, ignored)) {
    // The cache folder may not exist yet on a fresh account; the runtime folder always does.
    fs::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
  }
  // Errors from making the folder were ignored above; a folder that is still missing fails here,
  // in stat.
  checkPrivate(folder);

  const fs::path lockPath = folder / singleInstanceLockName();
  Descriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) fail("cannot open " + lockPath.string());
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    fail("cannot lock " + lockPath.string());
  }

  const fs::path socketPath = folder / singleInstanceSocketName();
  // Built before the unlink, so a path too long for a socket throws with the old file untouched.
  const sockaddr_un address = socketAddress(socketPath);
  // Whatever is there was left by a copy that no longer holds the lock.
  ::unlink(socketPath.c_str());
  Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0) fail("cannot make the single-instance socket");
  // The socket file gets its mode at bind: 0777 less 0077 is 0700. The mask belongs to the whole
  // process, so it is put back straight after.
  const mode_t previous = ::umask(0077);
  int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::umask(previous);
  if (bound != 0) fail("cannot bind " + socketPath.string());
  if (::listen(listener.get(), 16) != 0) fail("cannot listen on " + socketPath.string());
  return FirstCopy(lock.release(), listener.release(), socketPath);
}

bool handOverToFirstCopy(const fs::path& folder, const std::string& message,
                         std::chrono::milliseconds limit) {
  // One deadline covers connecting, sending and waiting for the answer; no step gets the full
  // limit anew.
  const auto deadline = Clock::now() + limit;
  const sockaddr_un address = socketAddress(folder / singleInstanceSocketName());
  Descriptor fd(connectBefore(address, deadline));
  if (fd.get() < 0) return false;

  std::size_t sent = 0;
  while (sent < message.size()) {
    // Without MSG_NOSIGNAL, a first copy that closed its end would raise SIGPIPE here and could
    // end this process; with it, send fails and the result is false.
    ssize_t n = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!waitFor(fd.get(), POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  // The end of the message is the end of the stream.
  ::shutdown(fd.get(), SHUT_WR);
  for (;;) {
    if (!waitFor(fd.get(), POLLIN, deadline)) return false;
    char answer = 0;
    ssize_t n = ::recv(fd.get(), &answer, 1, 0);
    // A stream closed without an answer gives 0 and ends as false, so false does not prove that
    // the message never arrived.
    if (n == 1) return answer == handOverAcknowledgement;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return false;
  }
}

}  // namespace zelk::host
