/*
 * Turns the user's away choices into one JSON record and back, reading each field on its own so
 * that a bad one keeps its default without losing the other.
 */
#include "ui/away_settings.h"

#include <boost/json.hpp>

#include <algorithm>

namespace zelk::ui {
namespace json = boost::json;

AwaySettings loadAwaySettings(tracker::LocalStore& store) {
  AwaySettings settings;
  const auto text = store.load(awaySettingsKey);
  if (!text) return settings;
  boost::system::error_code failed;
  const json::value value = json::parse(*text, failed);
  if (failed || !value.is_object()) return settings;
  const json::object& record = value.as_object();
  if (const json::value* ask = record.if_contains("ask"); ask && ask->is_bool())
    settings.ask = ask->as_bool();
  // The parser yields an int64 for 15 but a double for 15.0, which therefore keeps the default.
  if (const json::value* minutes = record.if_contains("thresholdMin");
      minutes && minutes->is_int64()) {
    const auto& choices = core::awayThresholdChoicesMin;
    // Matching against the choices first means the narrowing to int only sees a listed value.
    if (std::find(choices.begin(), choices.end(), minutes->as_int64()) != choices.end())
      settings.thresholdMin = static_cast<int>(minutes->as_int64());
  }
  return settings;
}

void saveAwaySettings(tracker::LocalStore& store, const AwaySettings& settings) {
  json::object record;
  record["ask"] = settings.ask;
  record["thresholdMin"] = settings.thresholdMin;
  store.save(awaySettingsKey, json::serialize(record));
}

}  // namespace zelk::ui
