/*
 * Turns a JSON value into text, replacing the numbers JSON cannot express. writeJson first
 * searches the whole tree; only when holdsNonFinite finds such a number does makeFinite change a
 * private copy, so the caller's value stays as it was.
 */
#include "client/json_text.h"

#include <boost/json.hpp>

#include <cmath>
#include <limits>

namespace zelk::client {
namespace json = boost::json;
namespace {

bool holdsNonFinite(const json::value& value) {
  if (const double* d = value.if_double()) return !std::isfinite(*d);
  if (const json::array* list = value.if_array()) {
    for (const auto& item : *list)
      if (holdsNonFinite(item)) return true;
  } else if (const json::object* object = value.if_object()) {
    for (const auto& member : *object)
      if (holdsNonFinite(member.value())) return true;
  }
  return false;
}

void makeFinite(json::value& value) {
  if (double* d = value.if_double()) {
    // NaN has no sign or size to keep and becomes null. That assignment ends the double d points
    // to, so d must not be read after it.
    if (std::isnan(*d))
      value = nullptr;
    else if (std::isinf(*d))
      *d = std::copysign(std::numeric_limits<double>::max(), *d);
  } else if (json::array* list = value.if_array()) {
    for (auto& item : *list) makeFinite(item);
  } else if (json::object* object = value.if_object()) {
    for (auto& member : *object) makeFinite(member.value());
  }
}

}  // namespace

std::string writeJson(const json::value& value) {
  // Almost every value holds none, and is written without a copy.
  if (!holdsNonFinite(value)) return json::serialize(value);
  json::value finite = value;
  makeFinite(finite);
  return json::serialize(finite);
}

}  // namespace zelk::client
