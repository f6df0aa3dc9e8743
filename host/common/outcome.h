#pragma once

// What a platform call ends with, as a value: success carrying a result, or a rejection
// carrying a one-line text. Platform code returns these instead of throwing, so no exception
// ever crosses from a platform's system calls into the engine.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zelk::host {

struct Rejection {
  std::string text;
};

// The result of a call that has nothing to give back but its success.
struct Done {};

template <class T = Done>
class Outcome {
 public:
  using value_type = T;

  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Rejection rejection) : state_(std::in_place_index<1>, std::move(rejection)) {}

  bool ok() const { return state_.index() == 0; }
  const T& value() const { return std::get<0>(state_); }
  T take() && { return std::move(std::get<0>(state_)); }
  const std::string& rejection() const { return std::get<1>(state_).text; }

 private:
  std::variant<T, Rejection> state_;
};

inline Outcome<> done() {
  return Done{};
}

// A rejection text as the engine receives it: one line of valid UTF-8, whatever the
// platform's description held.
std::string oneLine(std::string_view text);

}  // namespace zelk::host
