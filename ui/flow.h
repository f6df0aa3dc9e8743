#pragma once

// A flow is the state one view keeps while it is on screen (a sign-in in flight, the choice
// that settles a conflict, the week being loaded, the launch-at-login switch) and the one
// coroutine that changes it, kept in a Task. The root controller renders the view from its
// flow, forwards the view's page events to it, and tells it when the view comes and goes.
// A view that goes cancels its flow's coroutine through the Task's cancellation slot, so an
// answer that comes after it changes nothing and draws nothing.
//
// What a flow awaits of the tracker or the host runs through uncancellable(): that work keeps state
// of its own and must not be cut off half-way because a view went (a sign-in that has been
// let in still loads the day; a launch-at-login switch flipped still reaches the host). The
// flow, once cancelled, stops at its next wait: after each such call it awaits
// engine::throwIfCancelled() before it touches its state.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <type_traits>
#include <utility>

namespace zelk::ui {

// Awaits `work` in a coroutine of its own, which the caller's cancellation does not reach.
// Its value or its failure comes back to the caller, cancelled or not.
template <typename T>
boost::asio::awaitable<T> uncancellable(boost::asio::awaitable<T> work) {
  namespace asio = boost::asio;
  // An empty slot: the spawned work is connected to no cancellation.
  auto token = asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable);
  auto executor = co_await asio::this_coro::executor;
  if constexpr (std::is_void_v<T>)
    co_await asio::co_spawn(executor, std::move(work), token);
  else
    co_return co_await asio::co_spawn(executor, std::move(work), token);
}

}  // namespace zelk::ui
