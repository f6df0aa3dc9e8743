/*
 * Turns typed outcomes into the one JSON answer form. Each encoder tests for failure first, since
 * reading the value of a failed outcome would throw, and sends the failure's text through the same
 * cleaning step.
 */
#include "host/common/outcome.h"

#include <boost/json/string.hpp>

#include "host/common/utf16_text.h"

namespace zelk::host {

HostAnswer HostAnswer::rejection(std::string_view text) {
  std::string line = sanitizedUtf8(text);
  // Each CR and LF becomes its own space, so "\r\n" leaves two.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return {true, boost::json::string(line)};
}

HostAnswer encodeAnswer(const Outcome<>& outcome) {
  if (!outcome.ok()) return HostAnswer::rejection(outcome.rejection());
  return HostAnswer::success(nullptr);
}

HostAnswer encodeAnswer(const Outcome<bool>& outcome) {
  if (!outcome.ok()) return HostAnswer::rejection(outcome.rejection());
  return HostAnswer::success(outcome.value());
}

HostAnswer encodeAnswer(const Outcome<std::optional<std::string>>& outcome) {
  if (!outcome.ok()) return HostAnswer::rejection(outcome.rejection());
  // A missing text is still a success, encoded as null rather than as a rejection.
  if (!outcome.value()) return HostAnswer::success(nullptr);
  return HostAnswer::success(boost::json::string(*outcome.value()));
}

HostAnswer encodeAnswer(const Outcome<std::string>& outcome) {
  if (!outcome.ok()) return HostAnswer::rejection(outcome.rejection());
  return HostAnswer::success(boost::json::string(outcome.value()));
}

}  // namespace zelk::host
