/*
 * Keeps the shown switch state in enabled_ and brings it into line with the host through one task
 * slot, task_, in which both ask and set run. A flip shows at once and is undone only if the host
 * refuses it.
 */
#include "ui/launch_at_login_flow.h"

#include <utility>

#include "engine/note.h"
#include "engine/sleep.h"
#include "ui/flow.h"

namespace zelk::ui {

LaunchAtLoginFlow::LaunchAtLoginFlow(HostBridge& platform, boost::asio::any_io_executor executor,
                                     std::function<void()> changed)
    : platform_(platform), executor_(std::move(executor)), changed_(std::move(changed)) {}

void LaunchAtLoginFlow::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (shown)
    task_.start(executor_, "the launch-at-login query", ask());
  else
    task_.stop();
}

void LaunchAtLoginFlow::flip(const PageEvent& event) {
  if (!enabled_) return;
  // A checked value outranks text, and either outranks the plain opposite: with enabled_ true,
  // text "false" gives false, but checked true beside it gives true.
  bool wanted = !*enabled_;
  if (event.text) wanted = *event.text == "true";
  if (event.checked) wanted = *event.checked;
  enabled_ = wanted;
  changed_();
  task_.start(executor_, "the launch-at-login switch", set(wanted));
}

boost::asio::awaitable<void> LaunchAtLoginFlow::ask() {
  bool enabled = false;
  try {
    enabled = co_await uncancellable(platform_.autostart().isEnabled());
  } catch (const HostRejection& refused) {
    // Shown as off: switching it on asks the host again.
    engine::note("asking about launch at login", refused.what());
  }
  co_await engine::throwIfCancelled();
  enabled_ = enabled;
  changed_();
}

boost::asio::awaitable<void> LaunchAtLoginFlow::set(bool wanted) {
  bool refused = false;
  try {
    co_await uncancellable(platform_.autostart().set(wanted));
  } catch (const HostRejection& failure) {
    refused = true;
    engine::note("switching launch at login", failure.what());
  }
  co_await engine::throwIfCancelled();
  // An accepted switch needs no further render, because flip already showed the wanted state.
  if (!refused) co_return;
  enabled_ = !wanted;  // back where it was
  changed_();
}

}  // namespace zelk::ui
