#pragma once

// Tells when the network is back, from GIO's network monitor. The monitor reports changes
// often while availability stays the same (routes and addresses coming and going), so a
// notice goes out only once the network has been available for a quiet second; the engine
// takes repeats in its stride.

#include <gio/gio.h>

#include <functional>

namespace zelk::host {

class NetworkBack {
 public:
  explicit NetworkBack(std::function<void()> notice);
  ~NetworkBack();
  NetworkBack(const NetworkBack&) = delete;
  NetworkBack& operator=(const NetworkBack&) = delete;

 private:
  static void onChanged(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean onQuiet(gpointer self);

  std::function<void()> notice_;
  GNetworkMonitor* monitor_;
  unsigned pending_ = 0;
};

}  // namespace zelk::host
