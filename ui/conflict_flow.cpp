#include "ui/conflict_flow.h"

#include <exception>
#include <utility>

#include "engine/sleep.h"
#include "ui/flow.h"

namespace zelk::ui {

ConflictFlow::ConflictFlow(TrackerPort& tracker, boost::asio::any_io_executor executor,
                           std::function<void()> changed)
    : tracker_(tracker), executor_(std::move(executor)), changed_(std::move(changed)) {}

void ConflictFlow::setShown(std::optional<std::string> eventId) {
  if (eventId == eventId_) return;
  eventId_ = std::move(eventId);
  task_.stop();
  choice_ = ConflictChoice::Keep;
  resolving_ = false;
  error_.reset();
}

void ConflictFlow::choose(ConflictChoice choice) {
  if (resolving_) return;
  choice_ = choice;
  changed_();
}

void ConflictFlow::resolve() {
  if (resolving_) return;
  resolving_ = true;
  error_.reset();
  changed_();
  task_.start(executor_, "settling the conflict", settle(choice_ == ConflictChoice::Keep));
}

boost::asio::awaitable<void> ConflictFlow::settle(bool keep) {
  std::optional<std::string> error;
  try {
    if (keep)
      co_await toTheEnd(tracker_.keepServerSession());
    else
      co_await toTheEnd(tracker_.askManagerToReview());
  } catch (const std::exception& failure) {
    error = *failure.what() ? failure.what() : resolveFailedText;
  } catch (...) {
    error = resolveFailedText;
  }
  co_await engine::throwIfCancelled();
  resolving_ = false;
  error_ = std::move(error);
  changed_();
}

}  // namespace zelk::ui
