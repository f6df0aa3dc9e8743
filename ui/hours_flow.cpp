/*
 * Loads the week's sessions while the hours view is on screen and tells the controller when there
 * is something new to draw. Showing the view resets the state and starts loadWeek as a task;
 * hiding it stops that task. The result is built in a local and moved into load_ in one step.
 */
#include "ui/hours_flow.h"

#include <exception>
#include <utility>

#include "client/errors.h"
#include "engine/note.h"
#include "engine/sleep.h"
#include "ui/flow.h"

namespace zelk::ui {

HoursFlow::HoursFlow(TrackerPort& tracker, boost::asio::any_io_executor executor,
                     std::function<void()> changed)
    : tracker_(tracker), executor_(std::move(executor)), changed_(std::move(changed)) {}

void HoursFlow::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (!shown) {
    task_.stop();
    return;
  }
  load_ = HoursLoad{};
  expansion_ = HoursExpansion{};
  task_.start(executor_, "loading the hours", loadWeek());
}

void HoursFlow::toggleDay(const HoursView& shown, const std::string& date) {
  // The qualifier is needed: inside the class the member of the same name hides the free function.
  expansion_ = ui::toggleDay(shown, date);
  changed_();
}

boost::asio::awaitable<void> HoursFlow::loadWeek() {
  HoursLoad outcome;
  std::exception_ptr fault;
  try {
    outcome.sessions = co_await uncancellable(tracker_.loadWeek());
    outcome.state = HoursLoad::State::Loaded;
  } catch (const client::ApiError& failure) {
    outcome.state = HoursLoad::State::Failed;
    engine::note("loading the hours", failure.what());
  } catch (const client::NetworkError& failure) {
    outcome.state = HoursLoad::State::Failed;
    engine::note("loading the hours", failure.what());
  } catch (const client::ParseError& failure) {
    outcome.state = HoursLoad::State::Failed;
    engine::note("loading the hours", failure.what());
  } catch (...) {
    // A fault, not a failure the view can explain: it says the week could not be loaded and
    // the task's report names it.
    outcome.state = HoursLoad::State::Failed;
    fault = std::current_exception();
  }
  // A fault is published before the rethrow, since nothing after it runs and the view would stay
  // on Loading.
  if (fault) {
    load_ = std::move(outcome);
    changed_();
    std::rethrow_exception(fault);
  }
  // A load cancelled by leaving ends here, before its late answer can overwrite load_.
  co_await engine::throwIfCancelled();
  load_ = std::move(outcome);
  changed_();
}

}  // namespace zelk::ui
