/*
 * Keeps one record as a small JSON object under a single key. Reading gives up with nothing at the
 * first part that does not fit, while a failed write reaches the caller as the store's exception.
 */
#include "tracker/last_sign.h"

#include <boost/json.hpp>

namespace zelk::tracker {
namespace json = boost::json;

std::optional<LastSign> LastSignRecord::load() const {
  const std::optional<std::string> text = store_.load(key);
  if (!text) return std::nullopt;
  boost::system::error_code failed;
  const json::value value = json::parse(*text, failed);
  if (failed || !value.is_object()) return std::nullopt;
  const json::object& record = value.as_object();
  const json::value* at = record.if_contains("at");
  const json::value* kind = record.if_contains("kind");
  if (!at || !at->is_string() || !kind || !kind->is_string()) return std::nullopt;
  // A time that does not parse drops the whole record; the kind is passed on unchecked.
  const std::optional<core::EpochMs> ms = core::parseInstant(at->as_string());
  if (!ms) return std::nullopt;
  return LastSign{*ms, std::string(kind->as_string())};
}

void LastSignRecord::save(const LastSign& sign) {
  json::object record;
  record["at"] = core::formatInstant(sign.atMs);
  record["kind"] = sign.kind;
  store_.save(key, json::serialize(record));
}

}  // namespace zelk::tracker
