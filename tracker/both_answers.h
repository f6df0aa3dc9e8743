#pragma once
// Two requests sent together; the first failure wins.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace zelk::tracker {

// Starts both operations at once and waits for both answers. As soon as one fails, the wait
// ends with that failure; the other operation runs on to its end and its answer is dropped.
// Each operation must keep alive what it uses (it may outlive the caller).
template <class A, class B>
boost::asio::awaitable<std::pair<A, B>> bothAnswers(boost::asio::awaitable<A> first,
                                                    boost::asio::awaitable<B> second) {
  namespace asio = boost::asio;
  struct Outcome {
    explicit Outcome(const asio::any_io_executor& executor)
        : wake(executor, asio::steady_timer::time_point::max()) {}
    std::optional<A> a;
    std::optional<B> b;
    std::exception_ptr failure;
    asio::steady_timer wake;
    bool decided() const { return failure || (a && b); }
  };
  auto executor = co_await asio::this_coro::executor;
  auto outcome = std::make_shared<Outcome>(executor);
  auto settle = [outcome](std::exception_ptr failure, auto store) {
    if (outcome->failure) return;  // already decided by the other one
    if (failure)
      outcome->failure = failure;
    else
      store(*outcome);
    if (outcome->decided()) outcome->wake.cancel();
  };
  asio::co_spawn(executor, std::move(first), [settle](std::exception_ptr failure, A value) mutable {
    settle(failure, [&](Outcome& o) { o.a.emplace(std::move(value)); });
  });
  asio::co_spawn(executor, std::move(second),
                 [settle](std::exception_ptr failure, B value) mutable {
                   settle(failure, [&](Outcome& o) { o.b.emplace(std::move(value)); });
                 });
  if (!outcome->decided()) {
    boost::system::error_code ignored;
    co_await outcome->wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  if (outcome->failure) std::rethrow_exception(outcome->failure);
  if (!outcome->decided())  // woken without an outcome: the caller was cancelled
    throw boost::system::system_error(asio::error::operation_aborted);
  co_return std::pair<A, B>{std::move(*outcome->a), std::move(*outcome->b)};
}

}  // namespace zelk::tracker
