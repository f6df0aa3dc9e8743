#include "host/windows/network_watch.h"

// Sockets before the rest of Windows, or windows.h brings the old ones.
#include <winsock2.h>

#include <ws2ipdef.h>

#include <iphlpapi.h>
#include <netioapi.h>

namespace zelk::host::windows {

struct NetworkWatchNotice {
  static void WINAPI notify(void* context, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE) {
    auto* watch = static_cast<NetworkWatch*>(context);
    if (watch && watch->changed_) watch->changed_();
  }
};

NetworkWatch::NetworkWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  // Not watching is no failure: the engine's retries find the network by themselves.
  HANDLE handle = nullptr;
  if (NotifyIpInterfaceChange(AF_UNSPEC, &NetworkWatchNotice::notify, this, FALSE, &handle) ==
      NO_ERROR)
    handle_ = handle;
}

NetworkWatch::~NetworkWatch() {
  // Waits for a callback under way, so none runs after this.
  if (handle_) CancelMibChangeNotify2(handle_);
}

}  // namespace zelk::host::windows
