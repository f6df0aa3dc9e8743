#include "ui/sign_in_flow.h"

#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/this_coro.hpp>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "client/errors.h"
#include "engine/note.h"
#include "tracker/local_store.h"
#include "ui/flow.h"

namespace zelk::ui {

namespace {

std::string fieldOf(const PageEvent& event, std::string_view name) {
  auto it = event.fields.find(name);
  return it == event.fields.end() ? std::string() : it->second;
}

}  // namespace

SignInFlow::SignInFlow(TrackerPort& tracker, boost::asio::any_io_executor executor,
                       std::function<void()> changed)
    : tracker_(tracker), executor_(std::move(executor)), changed_(std::move(changed)) {}

void SignInFlow::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  task_.stop();
  submitting_ = false;
}

void SignInFlow::submit(const PageEvent& event) {
  if (submitting_) return;
  auto request = acceptSignIn(fieldOf(event, "email"), fieldOf(event, "password"));
  if (!request) return;
  submitting_ = true;
  changed_();
  task_.start(executor_, "the sign-in", signIn(std::move(*request)));
}

boost::asio::awaitable<void> SignInFlow::signIn(SignInRequest request) {
  std::exception_ptr fault;
  try {
    co_await uncancellable(tracker_.signIn(std::move(request.email), std::move(request.password)));
    // The tracker has put each failure's text into its error, which the view shows.
  } catch (const client::ApiError& failure) {
    engine::note("the sign-in", failure.what());
  } catch (const client::NetworkError& failure) {
    engine::note("the sign-in", failure.what());
  } catch (const client::ParseError& failure) {
    engine::note("the sign-in", failure.what());
  } catch (const tracker::LocalStoreError& failure) {
    engine::note("the sign-in", failure.what());
  } catch (...) {
    fault = std::current_exception();
  }
  // Read rather than awaited through throwIfCancelled: a fault must reach the task's report
  // even when the view has gone. The form is freed only while it is there.
  const auto state = co_await boost::asio::this_coro::cancellation_state;
  if (state.cancelled() == boost::asio::cancellation_type::none) {
    submitting_ = false;
    changed_();
  }
  if (fault) std::rethrow_exception(fault);
}

}  // namespace zelk::ui
