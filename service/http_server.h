#pragma once
// The service process: the /api/v1 listener (and the dashboard's, when asked for) on the
// server's one event thread, until SIGINT or SIGTERM.
#include <optional>
#include <string>

namespace zelk::service {

struct ServeOptions {
  std::string listen;  // "127.0.0.1:4000"; port 0 picks a free one
  std::string db;
  int accessTtlSeconds = 900;
  bool faults = false;       // the fault-injection admin endpoint, for tests only
  bool allowRemote = false;  // bind a non-loopback address
  std::optional<std::string> dashboard;
};

constexpr std::size_t maxRequestBody = 1024 * 1024;

// Prints "listening on http://HOST:PORT" once connections are accepted; returns the exit status.
int serve(const ServeOptions& options);

}  // namespace zelk::service
