/*
 * Turns one JSON text from the page into a typed message, chosen by its "type" member. Members are
 * read leniently: textOf and flagOf treat a missing member and one of the wrong type alike, as
 * empty or false. The whole message is dropped only for invalid JSON, a value that is not an
 * object, an unknown type or an event without a handler.
 */
#include "ui/page_messages.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

namespace zelk::ui {
namespace json = boost::json;

namespace {

std::string textOf(const json::object& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end() || !it->value().is_string()) return {};
  return std::string(it->value().get_string());
}

bool flagOf(const json::object& object, std::string_view name) {
  auto it = object.find(name);
  return it != object.end() && it->value().is_bool() && it->value().get_bool();
}

}  // namespace

std::optional<PageMessage> parsePageMessage(std::string_view text) {
  boost::system::error_code ec;
  json::value value = json::parse(text, ec);
  if (ec || !value.is_object()) return std::nullopt;
  const json::object& object = value.get_object();
  const std::string type = textOf(object, "type");

  if (type == "hello") {
    PageHello hello;
    hello.query = textOf(object, "query");
    // An absent or empty permission leaves the struct's "default" in place.
    if (auto permission = textOf(object, "notificationPermission"); !permission.empty())
      hello.notificationPermission = permission;
    hello.reducedMotion = flagOf(object, "reducedMotion");
    hello.hidden = flagOf(object, "hidden");
    return hello;
  }
  if (type == "event") {
    PageEvent event;
    event.handler = textOf(object, "handler");
    if (event.handler.empty()) return std::nullopt;
    // The JSON type decides which member is set. A number or null sets neither, and the event is
    // still delivered.
    if (auto it = object.find("value"); it != object.end()) {
      if (it->value().is_string()) event.text = std::string(it->value().get_string());
      if (it->value().is_bool()) event.checked = it->value().get_bool();
    }
    // Entries that are not strings are skipped one by one, without losing the rest of the form.
    if (auto it = object.find("fields"); it != object.end() && it->value().is_object())
      for (const auto& field : it->value().get_object())
        if (field.value().is_string())
          event.fields.emplace(std::string(field.key()), std::string(field.value().get_string()));
    return event;
  }
  if (type == "trayClick") return PageTrayClick{textOf(object, "id")};
  if (type == "online") return PageOnline{};
  if (type == "visibility") return PageVisibility{flagOf(object, "hidden")};
  return std::nullopt;
}

}  // namespace zelk::ui
