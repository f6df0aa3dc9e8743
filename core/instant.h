#pragma once
// Instants as the program passes them around: milliseconds since the Unix epoch, or the
// ISO-8601 text the service sends and the outbox stores.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::core {

using EpochMs = std::int64_t;

// Reads "YYYY-MM-DDTHH:MM[:SS[.fraction]]" followed by "Z" or a numeric offset ("+hh:mm",
// "+hhmm" or "+hh"). A fraction finer than milliseconds is cut off. Text without an offset
// names no instant (it could be any zone's wall clock), so it is refused like any other
// malformed text.
std::optional<EpochMs> parseInstant(std::string_view text);

// UTC with milliseconds and "Z", e.g. 2024-03-04T09:05:00.000Z.
std::string formatInstant(EpochMs ms);

// An instant given either as epoch milliseconds or as text; every function that takes an
// instant takes this. Text that does not parse makes an Instant without a value: functions
// given one return their neutral result (zero durations, empty text, false) instead of
// guessing a time.
class Instant {
 public:
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Instant(T ms)
      : ms_(static_cast<EpochMs>(ms)) {}
  Instant(std::string_view text) : ms_(parseInstant(text)), text_(text) {}
  Instant(const std::string& text) : Instant(std::string_view(text)) {}
  Instant(const char* text) : Instant(std::string_view(text ? text : "")) {}

  std::optional<EpochMs> ms() const { return ms_; }
  bool valid() const { return ms_.has_value(); }
  // The text as given, or the UTC form of an instant given as milliseconds.
  std::string text() const { return text_ ? *text_ : formatInstant(*ms_); }

 private:
  std::optional<EpochMs> ms_;
  std::optional<std::string> text_;
};

}  // namespace zelk::core
