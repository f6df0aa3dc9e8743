/*
 * Holds the operations that are more than a forwarded call: end() records the punch and leaves its
 * flush running, and the other two wrap calls that need no waiting.
 */
#include "ui/tracker_adapter.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

namespace zelk::ui {

boost::asio::awaitable<void> TrackerAdapter::end() {
  // When record() returns false, no flush is started.
  if (!tracker_.record(core::PunchAction::End)) co_return;
  // Never fails: its failures become the tracker's state.
  boost::asio::co_spawn(co_await boost::asio::this_coro::executor, tracker_.flush(),
                        boost::asio::detached);
}

boost::asio::awaitable<void> TrackerAdapter::acknowledgeRefused() {
  // Runs only when the returned awaitable is awaited; calling the method alone does nothing.
  tracker_.acknowledgeRefused();
  co_return;
}

boost::asio::awaitable<void> TrackerAdapter::keepServerSession() {
  tracker_.keepServerSession();
  co_return;
}

}  // namespace zelk::ui
