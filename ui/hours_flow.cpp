/*
 * Holds the load result and the expanded day that the hours view is drawn from. toggleDay and
 * loadWeek call changed_ after updating them; setShown does not.
 */
#include "ui/hours_flow.h"

#include <utility>

#include "engine/sleep.h"
#include "ui/flow.h"

namespace zelk::ui {

HoursFlow::HoursFlow(TrackerPort& tracker, boost::asio::any_io_executor executor,
                     std::function<void()> changed)
    : tracker_(tracker), executor_(std::move(executor)), changed_(std::move(changed)) {}

void HoursFlow::setShown(bool shown) {
  // Repeating the current state must neither restart a running load nor reset the expansion.
  if (shown == shown_) return;
  shown_ = shown;
  if (!shown) {
    task_.stop();
    return;
  }
  // Reset before the load starts, so a new visit never shows the previous one's week.
  load_ = HoursLoad{};
  expansion_ = HoursExpansion{};
  task_.start(executor_, "loading the hours", loadWeek());
}

void HoursFlow::toggleDay(const HoursView& shown, const std::string& date) {
  expansion_ = ui::toggleDay(shown, date);
  changed_();
}

boost::asio::awaitable<void> HoursFlow::loadWeek() {
  HoursLoad outcome;
  try {
    outcome.sessions = co_await toTheEnd(tracker_.loadWeek());
    outcome.state = HoursLoad::State::Loaded;
  } catch (...) {
    outcome.state = HoursLoad::State::Failed;
  }
  // Reached after success and failure alike; a cancelled load throws here, before load_ is
  // touched.
  co_await engine::throwIfCancelled();
  load_ = std::move(outcome);
  changed_();
}

}  // namespace zelk::ui
