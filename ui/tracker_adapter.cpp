#include "ui/tracker_adapter.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

namespace zelk::ui {

Auth toAuth(tracker::AuthStatus status) {
  switch (status) {
    case tracker::AuthStatus::Loading:
      return Auth::Loading;
    case tracker::AuthStatus::SignedIn:
      return Auth::SignedIn;
    case tracker::AuthStatus::SignedOut:
      return Auth::SignedOut;
  }
  return Auth::Loading;
}

TrackerFacts TrackerAdapter::facts() const {
  const auto state = tracker_.state();
  TrackerFacts facts;
  facts.auth = toAuth(state->auth);
  facts.profile = state->profile;
  facts.online = state->online;
  facts.offsetMs = state->offsetMs;
  facts.error = state->error;
  if (state->conflict)
    facts.conflict =
        TrackerFacts::Conflict{state->conflict->event.id, state->conflict->event.occurredAt,
                               state->conflict->serverStartedAt};
  for (const auto& entry : state->outbox)
    if (entry.status == tracker::OutboxStatus::Pending) facts.pendingEvents.push_back(entry);
  facts.refused = state->refused;
  facts.offerNewSession = !facts.refused.empty() && tracker_.canRecordRefusedAsSession();
  return facts;
}

boost::asio::awaitable<void> TrackerAdapter::end() {
  if (!tracker_.record(core::PunchAction::End)) co_return;
  // Never fails: its failures become the tracker's state.
  boost::asio::co_spawn(co_await boost::asio::this_coro::executor, tracker_.flush(),
                        boost::asio::detached);
}

boost::asio::awaitable<void> TrackerAdapter::acknowledgeRefused() {
  tracker_.acknowledgeRefused();
  co_return;
}

boost::asio::awaitable<void> TrackerAdapter::keepServerSession() {
  tracker_.keepServerSession();
  co_return;
}

}  // namespace zelk::ui
