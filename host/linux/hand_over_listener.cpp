/*
 * Receives hand-over messages without blocking the GLib main loop. Each accepted connection gets a
 * read watch and a timeout, and whichever ends it calls `finish`, which releases both, closes the
 * socket and frees the connection. A callback about to return G_SOURCE_REMOVE first zeroes its own
 * id, or `finish` would remove that source and GLib would then do so again.
 */
#include "host/linux/hand_over_listener.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/linux/single_instance.h"

namespace zelk::host {
namespace {

// A hand-over is a folder and a command line; anything this long is not one.
constexpr std::size_t maxMessageBytes = 1 << 20;
// A later copy gives up after 10 s, so a connection that says nothing for longer is dead.
constexpr unsigned connectionLimitSeconds = 10;

// Compares the user id the kernel recorded for the peer, not anything the peer sends; a failed
// lookup counts as a stranger.
bool fromThisUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

}  // namespace

// Held through unique_ptr because the GLib sources keep its raw address, which must not move when
// the vector grows. An id of 0 means no such source is active.
struct HandOverListener::Connection {
  HandOverListener* owner;
  int fd;
  std::string message;
  unsigned readWatch = 0;
  unsigned timeout = 0;
};

HandOverListener::HandOverListener(int listeningSocket, Handler handler)
    : listeningSocket_(listeningSocket), handler_(std::move(handler)) {
  watch_ = g_unix_fd_add(listeningSocket_, G_IO_IN, &HandOverListener::onAcceptable, this);
}

HandOverListener::~HandOverListener() {
  // The sources point at this object and its connections, so they must go before either is freed.
  // Unfinished messages are dropped without calling the handler.
  if (watch_) g_source_remove(watch_);
  for (auto& connection : connections_) {
    if (connection->readWatch) g_source_remove(connection->readWatch);
    if (connection->timeout) g_source_remove(connection->timeout);
    ::close(connection->fd);
  }
}

int HandOverListener::onAcceptable(int, GIOCondition, void* self) {
  static_cast<HandOverListener*>(self)->accept();
  return G_SOURCE_CONTINUE;
}

void HandOverListener::accept() {
  // Takes everyone waiting in one wake-up. The listening socket must be non-blocking, or the last
  // accept4 would stall the main loop.
  for (;;) {
    int fd = ::accept4(listeningSocket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // nothing more waiting (or a connection already gone)
    if (!fromThisUser(fd)) {
      ::close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>(Connection{this, fd, {}});
    connection->readWatch =
        g_unix_fd_add(fd, G_IO_IN, &HandOverListener::onReadable, connection.get());
    // Runs from acceptance and is not restarted by incoming bytes, so the whole message has to
    // arrive within the limit.
    connection->timeout = g_timeout_add_seconds(connectionLimitSeconds,
                                                &HandOverListener::onTimeout, connection.get());
    connections_.push_back(std::move(connection));
  }
}

int HandOverListener::onReadable(int fd, GIOCondition, void* data) {
  auto* connection = static_cast<Connection*>(data);
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      connection->message.append(buffer, static_cast<std::size_t>(n));
      // Checked after appending, so `message` can reach 1048576 + 4096 bytes before the connection
      // is dropped.
      if (connection->message.size() > maxMessageBytes) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
    // The end of the stream is the end of the message.
    connection->readWatch = 0;
    // Only an orderly end (n == 0) makes the message complete; after a receive error the partial
    // text is discarded.
    connection->owner->finish(connection, n == 0);
    return G_SOURCE_REMOVE;
  }
  connection->readWatch = 0;
  connection->owner->finish(connection, false);
  return G_SOURCE_REMOVE;
}

int HandOverListener::onTimeout(void* data) {
  auto* connection = static_cast<Connection*>(data);
  connection->timeout = 0;
  connection->owner->finish(connection, false);
  return G_SOURCE_REMOVE;
}

void HandOverListener::finish(Connection* connection, bool complete) {
  std::optional<HandOver> handOver;
  if (complete) handOver = decodeHandOver(handOverMessageId, connection->message);
  if (handOver) {
    // Best effort: the later copy ends with status 0 whether or not it reads this.
    ::send(connection->fd, &handOverAcknowledgement, 1, MSG_NOSIGNAL);
  }
  if (connection->readWatch) g_source_remove(connection->readWatch);
  if (connection->timeout) g_source_remove(connection->timeout);
  ::close(connection->fd);
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [connection](const auto& held) { return held.get() == connection; });
  // Frees `connection`, so nothing below may touch it. The handler comes last and works on the
  // local `handOver`, with the socket already closed.
  if (it != connections_.end()) connections_.erase(it);
  if (handOver) handler_(*handOver);
}

}  // namespace zelk::host
