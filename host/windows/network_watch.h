#pragma once

// The system's notice that the network changed (an address or interface came or went),
// reported as "the network may be back": the engine then flushes at once rather than
// waiting for its back-off.

#include <functional>

namespace zelk::host::windows {

class NetworkWatch {
 public:
  // `changed` runs on a system thread; it should only post.
  explicit NetworkWatch(std::function<void()> changed);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  friend struct NetworkWatchNotice;

  std::function<void()> changed_;
  void* handle_ = nullptr;  // the system's notification handle
};

}  // namespace zelk::host::windows
