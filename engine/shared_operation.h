#pragma once
// One operation in flight at a time, shared by everyone who asks for it meanwhile.
//
// The first caller of run() starts the operation; callers that arrive while it is in flight
// await the same outcome, value or exception. The slot frees itself when the operation
// completes, so the next call starts a new one. The operation runs as a coroutine of its own,
// so a caller that is cancelled while waiting leaves it running for the others.
//
// Single-threaded by design: every call comes from the same executor (the engine thread).
// The owner must outlive any operation it has started.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace zelk::engine {

template <class T>
class SharedOperation {
 public:
  SharedOperation() = default;
  SharedOperation(const SharedOperation&) = delete;
  SharedOperation& operator=(const SharedOperation&) = delete;
  ~SharedOperation() {
    if (current_) current_->owner = nullptr;
  }

  bool inFlight() const { return current_ != nullptr; }

  // `start` is a callable giving boost::asio::awaitable<T>; it is called only when no
  // operation is in flight.
  template <class Start>
  boost::asio::awaitable<T> run(Start start) {
    namespace asio = boost::asio;
    std::shared_ptr<State> state = current_;
    if (!state) {
      auto executor = co_await asio::this_coro::executor;
      state = std::make_shared<State>(executor);
      state->owner = this;
      current_ = state;
      asio::co_spawn(executor, std::move(start), [state](std::exception_ptr error, auto... value) {
        if (error) {
          state->error = error;
        } else {
          if constexpr (sizeof...(value) > 0)
            state->value.emplace(std::move(value)...);
          else
            state->value.emplace();
        }
        if (state->owner && state->owner->current_ == state) state->owner->current_.reset();
        state->done.cancel();  // wakes every waiter
      });
    }
    if (!state->finished()) {
      boost::system::error_code ignored;
      co_await state->done.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
      // Woken without an outcome: this caller itself was cancelled.
      if (!state->finished()) throw boost::system::system_error(asio::error::operation_aborted);
    }
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) co_return *state->value;
  }

 private:
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  struct State {
    explicit State(const boost::asio::any_io_executor& executor)
        : done(executor, boost::asio::steady_timer::time_point::max()) {}
    bool finished() const { return error || value.has_value(); }
    boost::asio::steady_timer done;
    std::exception_ptr error;
    std::optional<Stored> value;
    SharedOperation* owner = nullptr;
  };

  std::shared_ptr<State> current_;
};

}  // namespace zelk::engine
