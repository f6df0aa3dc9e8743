/*
 * Keeps accepting possible when file descriptors run short. One part works out how many
 * connections fit under the process's limit; the other holds a descriptor on /dev/null that can be
 * given up to accept and drop one client.
 */
#include "service/descriptor_reserve.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

namespace zelk::service {

namespace {

int openSpare() {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

std::size_t descriptorsOpen() {
  std::error_code error;
  std::size_t open = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error))
    ++open;
  return open;
}

}  // namespace

std::size_t connectionsTheLimitAllows(std::size_t reserve) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return static_cast<std::size_t>(-1);
  const std::size_t kept = descriptorsOpen() + reserve;
  const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
  // Compared first because the unsigned subtraction would wrap: limit 1024 with 10 open and 16
  // reserved gives 998, limit 20 gives 0.
  return allowed > kept ? allowed - kept : 0;
}

SpareDescriptor::SpareDescriptor() : fd_(openSpare()) {}

SpareDescriptor::~SpareDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool SpareDescriptor::dropOneConnection(boost::asio::ip::tcp::acceptor& acceptor) {
  if (fd_ >= 0) ::close(fd_);
  boost::system::error_code error;
  // Without this, accept would block the calling thread when no client is queued.
  acceptor.non_blocking(true, error);
  if (!error) (void)acceptor.accept(error);  // closed again at once
  fd_ = openSpare();
  return !error;
}

}  // namespace zelk::service
