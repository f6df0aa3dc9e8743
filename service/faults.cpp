/*
 * Reads scripted faults from JSON and deals them out to requests. parseFaultScript refuses bad
 * input by throwing; FaultPlan keeps a queue for each path, and take uses up one count per call,
 * oldest script first.
 */
#include "service/faults.h"

#include "service/api_error.h"

#include <boost/json.hpp>

namespace zelk::service {

namespace json = boost::json;

namespace {
// The fallback stands in for a missing member only; a wrong type or range is refused. 5.0 parses
// as a double and is refused as well. The range test comes before the cast, so the value fits an
// int.
int integerMember(const json::object& o, std::string_view name, int low, int high,
                  std::optional<int> fallback) {
  auto it = o.find(name);
  if (it == o.end()) {
    if (fallback) return *fallback;
    throw invalidRequest(std::string(name) + " is required.");
  }
  const json::value& v = it->value();
  if (!v.is_int64() || v.as_int64() < low || v.as_int64() > high)
    throw invalidRequest(std::string(name) + " must be an integer from " + std::to_string(low) +
                         " to " + std::to_string(high) + ".");
  return static_cast<int>(v.as_int64());
}
}  // namespace

FaultScript parseFaultScript(std::string_view body) {
  boost::system::error_code ec;
  json::value v = json::parse(body, ec);
  if (ec || !v.is_object()) throw invalidRequest("The body must be a JSON object.");
  const json::object& o = v.as_object();
  FaultScript s;
  auto path = o.find("path");
  if (path == o.end() || !path->value().is_string() || !path->value().as_string().starts_with("/"))
    throw invalidRequest("path must be a request path such as \"/api/v1/time/sync\".");
  s.path = std::string(path->value().as_string());
  auto kind = o.find("fault");
  // A missing or non-string fault becomes empty text and falls through to the refusal at the end.
  std::string k =
      kind != o.end() && kind->value().is_string() ? std::string(kind->value().as_string()) : "";
  if (k == "delay") {
    s.fault.kind = FaultKind::Delay;
    s.fault.delayMs = integerMember(o, "delayMs", 0, 600'000, std::nullopt);
  } else if (k == "drop") {
    s.fault.kind = FaultKind::Drop;
  } else if (k == "lose_answer") {
    s.fault.kind = FaultKind::LoseAnswer;
  } else if (k == "status") {
    s.fault.kind = FaultKind::Status;
    s.fault.status = integerMember(o, "status", 100, 599, std::nullopt);
  } else {
    throw invalidRequest("fault must be \"delay\", \"drop\", \"lose_answer\" or \"status\".");
  }
  s.count = integerMember(o, "count", 1, 100'000, 1);
  return s;
}

void FaultPlan::add(const FaultScript& script) {
  plans_[script.path].emplace_back(script.fault, script.count);
}

// With delay queued twice and then drop once, the first two calls give delay, the third drop and
// the fourth nothing.
std::optional<Fault> FaultPlan::take(std::string_view path) {
  auto it = plans_.find(path);
  if (it == plans_.end() || it->second.empty()) return std::nullopt;
  auto& [fault, left] = it->second.front();
  // Copied first, because pop_front destroys the element that fault refers to.
  Fault taken = fault;
  if (--left == 0) it->second.pop_front();
  if (it->second.empty()) plans_.erase(it);
  return taken;
}

}  // namespace zelk::service
