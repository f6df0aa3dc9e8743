#pragma once
// Runs one coroutine to its end on a fresh io_context, for tests: gives its value or rethrows
// its exception.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <utility>

namespace zelk::client::testing {

template <class T>
T runCoroutine(boost::asio::io_context& context, boost::asio::awaitable<T> coroutine) {
  auto future = boost::asio::co_spawn(context, std::move(coroutine), boost::asio::use_future);
  context.restart();
  context.run();
  return future.get();
}

template <class T>
T runCoroutine(boost::asio::awaitable<T> coroutine) {
  boost::asio::io_context context;
  return runCoroutine(context, std::move(coroutine));
}

}  // namespace zelk::client::testing
