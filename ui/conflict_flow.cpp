/*
 * Holds the state of one conflict at a time and settles it in a task. resolve marks the flow as
 * settling and starts settle, which calls the tracker, then stores the outcome and asks for a
 * render.
 */
#include "ui/conflict_flow.h"

#include <exception>
#include <utility>

#include "client/errors.h"
#include "engine/note.h"
#include "engine/sleep.h"
#include "tracker/local_store.h"
#include "ui/flow.h"

namespace zelk::ui {

ConflictFlow::ConflictFlow(TrackerPort& tracker, boost::asio::any_io_executor executor,
                           std::function<void()> changed)
    : tracker_(tracker), executor_(std::move(executor)), changed_(std::move(changed)) {}

void ConflictFlow::setShown(std::optional<std::string> eventId) {
  // Repeating the same id keeps the user's choice and error; only a different id, or none, resets
  // them.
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
  // Set before the task starts, so a second click returns early. The choice is passed by value and
  // holds for the whole attempt.
  resolving_ = true;
  error_.reset();
  changed_();
  task_.start(executor_, "settling the conflict", settle(choice_ == ConflictChoice::Keep));
}

boost::asio::awaitable<void> ConflictFlow::settle(bool keep) {
  std::optional<std::string> error;
  std::exception_ptr fault;
  const auto said = [](const std::exception& failure) {
    engine::note("settling the conflict", failure.what());
    // An exception with an empty message falls back to resolveFailedText, so the error line is not
    // blank.
    return *failure.what() ? std::string(failure.what()) : std::string(resolveFailedText);
  };
  try {
    if (keep)
      co_await uncancellable(tracker_.keepServerSession());
    else
      co_await uncancellable(tracker_.askManagerToReview());
  } catch (const client::ApiError& failure) {
    error = said(failure);
  } catch (const client::NetworkError& failure) {
    error = said(failure);
  } catch (const client::ParseError& failure) {
    error = said(failure);
  } catch (const tracker::LocalStoreError& failure) {
    error = said(failure);
  } catch (...) {
    // A fault: the view offers the choice again, and the task's report names it.
    error = resolveFailedText;
    fault = std::current_exception();
  }
  if (fault) {
    resolving_ = false;
    error_ = std::move(error);
    changed_();
    std::rethrow_exception(fault);
  }
  // Must come before the fields are written: if setShown stopped the task meanwhile, they belong
  // to another conflict.
  co_await engine::throwIfCancelled();
  resolving_ = false;
  error_ = std::move(error);
  changed_();
}

}  // namespace zelk::ui
