#pragma once

// The conflict view's flow: the user's choice of how to settle the conflict on screen, whether
// it is being settled, and why the last attempt failed. Every new conflict starts with Keep,
// not settling, no error.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>

#include "engine/task.h"
#include "ui/conflict_view.h"
#include "ui/tracker_port.h"

namespace zelk::ui {

class ConflictFlow {
 public:
  // `changed` asks the controller for a render.
  ConflictFlow(TrackerPort& tracker, boost::asio::any_io_executor executor,
               std::function<void()> changed);

  ConflictChoice choice() const { return choice_; }
  bool resolving() const { return resolving_; }
  const std::optional<std::string>& error() const { return error_; }

  // The refused start of the conflict on screen, or none while the view is not. Another
  // conflict, or none, cancels the settling under way and starts afresh.
  void setShown(std::optional<std::string> eventId);
  // The choice cards and "onResolve"; both are ignored while settling. Settling keeps the
  // service's session or asks the manager to review, as chosen; a failure's message (or
  // resolveFailedText when it has none) becomes the error.
  void choose(ConflictChoice choice);
  void resolve();

 private:
  boost::asio::awaitable<void> settle(bool keep);

  TrackerPort& tracker_;
  boost::asio::any_io_executor executor_;
  std::function<void()> changed_;
  std::optional<std::string> eventId_;
  ConflictChoice choice_ = ConflictChoice::Keep;
  bool resolving_ = false;
  std::optional<std::string> error_;
  engine::Task task_;  // last: stopped before anything it reads goes
};

}  // namespace zelk::ui
