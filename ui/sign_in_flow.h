#pragma once

// The sign-in view's flow: whether a sign-in started from the form is in flight.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>

#include "engine/task.h"
#include "ui/page_messages.h"
#include "ui/sign_in_view.h"
#include "ui/tracker_port.h"

namespace zelk::ui {

class SignInFlow {
 public:
  // `changed` asks the controller for a render.
  SignInFlow(TrackerPort& tracker, boost::asio::any_io_executor executor,
             std::function<void()> changed);

  bool submitting() const { return submitting_; }

  // Whether the sign-in view is on screen. Leaving it cancels the sign-in's follow-up (the
  // tracker's sign-in itself runs on) and frees the form for the next visit.
  void setShown(bool shown);
  // The form's "onSubmit": ignored while a sign-in is in flight or when acceptSignIn refuses
  // the fields.
  void submit(const PageEvent& event);

 private:
  boost::asio::awaitable<void> signIn(SignInRequest request);

  TrackerPort& tracker_;
  boost::asio::any_io_executor executor_;
  std::function<void()> changed_;
  bool shown_ = false;
  bool submitting_ = false;
  engine::Task task_;  // last: stopped before anything it reads goes
};

}  // namespace zelk::ui
