/*
 * Debounces GIO's network-changed signal with one main-loop timer, which onChanged restarts or
 * cancels and onQuiet answers.
 */
#include "host/linux/network_back.h"

namespace zelk::host {
namespace {
constexpr unsigned quietMs = 1000;
}

NetworkBack::NetworkBack(std::function<void()> notice)
    : notice_(std::move(notice)), monitor_(g_network_monitor_get_default()) {
  g_signal_connect(monitor_, "network-changed", G_CALLBACK(&NetworkBack::onChanged), this);
}

NetworkBack::~NetworkBack() {
  g_signal_handlers_disconnect_by_data(monitor_, this);
  if (pending_) g_source_remove(pending_);
}

void NetworkBack::onChanged(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* self = static_cast<NetworkBack*>(data);
  // Changes at 0 and 600 ms, both available, give a notice no earlier than 1600 ms.
  if (self->pending_) g_source_remove(self->pending_);
  self->pending_ = available ? g_timeout_add(quietMs, &NetworkBack::onQuiet, self) : 0;
}

gboolean NetworkBack::onQuiet(gpointer data) {
  auto* self = static_cast<NetworkBack*>(data);
  // The source ends on return, so its id is forgotten before onChanged or the destructor could
  // remove it again.
  self->pending_ = 0;
  if (g_network_monitor_get_network_available(self->monitor_)) self->notice_();
  return G_SOURCE_REMOVE;
}

}  // namespace zelk::host
