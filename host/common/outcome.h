#pragma once

// What a host call ends with, as a value: success carrying a result, or a rejection carrying
// a one-line text. Platform code returns these instead of throwing, so no exception ever
// crosses from a platform's system calls into the dispatcher or the engine.

#include <boost/json/value.hpp>

#include <optional>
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
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Rejection rejection) : state_(std::in_place_index<1>, std::move(rejection)) {}

  bool ok() const { return state_.index() == 0; }
  const T& value() const { return std::get<0>(state_); }
  const std::string& rejection() const { return std::get<1>(state_).text; }

 private:
  std::variant<T, Rejection> state_;
};

inline Outcome<> done() {
  return Done{};
}

// An answer as it travels back to the engine: the JSON value of a success, or the rejection
// text as a JSON text. Rejection texts are made one line of valid UTF-8 here, whatever the
// platform's description held.
struct HostAnswer {
  bool rejected = false;
  boost::json::value value;

  static HostAnswer success(boost::json::value value) { return {false, std::move(value)}; }
  static HostAnswer rejection(std::string_view text);
};

// Encodings: no result as null, a boolean as true or false, an optional text as a text or
// null, a text as a text; a failure as a rejection with its description.
HostAnswer encodeAnswer(const Outcome<>& outcome);
HostAnswer encodeAnswer(const Outcome<bool>& outcome);
HostAnswer encodeAnswer(const Outcome<std::optional<std::string>>& outcome);
HostAnswer encodeAnswer(const Outcome<std::string>& outcome);

}  // namespace zelk::host
