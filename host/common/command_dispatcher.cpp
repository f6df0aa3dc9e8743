/*
 * Routes a host call by name to one HostPlatform member and turns the outcome into a HostAnswer.
 * Argument helpers return either a decoded value or a refusal text, and a branch calls the
 * platform after all its arguments have decoded. Most branches answer before returning; the three
 * launch-at-login ones hand the answer handler to the platform inside a reply. A name that matches
 * no branch falls through to a refusal at the end.
 */
#include "host/common/command_dispatcher.h"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/common/openable_address.h"
#include "host/common/vault_limit.h"
#include "ui/host_channel.h"

namespace zelk::host {
namespace json = boost::json;
namespace command = ui::host_command;

namespace {

// The text that refuses a call for one of its arguments, naming the command and the argument.
struct Refusal {
  // A type of its own, so that Decoded<std::string> can tell a refusal from a decoded text.
  std::string text;
};

// A decoded argument, or its refusal.
template <class T>
struct Decoded {
  // Both constructors are implicit, so a helper can simply return a value or a refusal.
  Decoded(T decoded) : value(std::move(decoded)) {}
  Decoded(Refusal refused) : rejection(std::move(refused.text)) {}
  // Empty exactly when the argument was refused; callers test this before they read either member.
  std::optional<T> value;
  std::string rejection;
};

// For a missing store_token value this gives: store_token: argument "value" is missing.
Refusal refusal(std::string_view name, std::string_view argument, std::string_view problem) {
  return {std::string(name) + ": argument \"" + std::string(argument) + "\" " +
          std::string(problem)};
}

Decoded<std::string> textArgument(const json::object& args, std::string_view name,
                                  std::string_view argument) {
  // A null pointer means the member is absent, which gets a different text from a member of the
  // wrong type.
  const json::value* value = args.if_contains(argument);
  if (!value) return refusal(name, argument, "is missing");
  if (!value->is_string()) return refusal(name, argument, "must be text");
  return std::string(value->get_string());
}

// Window sizes: a whole number of device-independent pixels, 1 to 100000.
Decoded<int> pixelsArgument(const json::object& args, std::string_view name,
                            std::string_view argument) {
  constexpr std::int64_t largest = 100000;
  const json::value* value = args.if_contains(argument);
  if (!value) return refusal(name, argument, "is missing");
  // Boost.JSON keeps a number as int64, uint64 or double, so all three are tried. It stays empty
  // for anything that is not a number and for values turned away below.
  std::optional<std::int64_t> whole;
  if (value->is_int64()) whole = value->get_int64();
  // Compared before the cast, since a large uint64 would not fit the signed type.
  if (value->is_uint64() && value->get_uint64() <= largest)
    whole = static_cast<std::int64_t>(value->get_uint64());
  // The range is tested first because converting a double outside the integer's range is
  // undefined; NaN fails these comparisons too. The round trip through an integer then detects
  // fractions: 380.0 passes, while 380.5 comes back as 380 and is refused.
  if (value->is_double() && value->get_double() >= 1 && value->get_double() <= largest &&
      value->get_double() == static_cast<double>(static_cast<std::int64_t>(value->get_double())))
    whole = static_cast<std::int64_t>(value->get_double());
  // Catches what the int64 case let through unchecked, such as 0 or -5. After this the value fits
  // an int.
  if (!whole || *whole < 1 || *whole > largest)
    return refusal(name, argument, "must be a whole number of pixels from 1 to 100000");
  return static_cast<int>(*whole);
}

// Stops at the first bad entry and returns its refusal, dropping the items gathered so far. An
// empty list is valid and gives an empty vector.
Decoded<std::vector<ui::TrayItem>> trayItemsArgument(const json::object& args,
                                                     std::string_view name) {
  const json::value* value = args.if_contains("items");
  if (!value) return refusal(name, "items", "is missing");
  if (!value->is_array()) return refusal(name, "items", "must be a list");
  std::vector<ui::TrayItem> items;
  const json::array& list = value->get_array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Counts from zero, so a third entry without a label is refused as "items[2].label".
    const std::string at = "items[" + std::to_string(i) + "]";
    if (!list[i].is_object()) return refusal(name, at, "must be an object");
    const json::object& entry = list[i].get_object();
    ui::TrayItem item;
    // Pairs a JSON member with the field it fills; id is checked before label, so an entry lacking
    // both is refused for its id.
    for (auto [field, target] : {std::pair{"id", &item.id}, std::pair{"label", &item.label}}) {
      const json::value* text = entry.if_contains(field);
      if (!text) return refusal(name, at + "." + field, "is missing");
      if (!text->is_string()) return refusal(name, at + "." + field, "must be text");
      *target = std::string(text->get_string());
    }
    // Absent and null both leave the field as TrayItem initialises it.
    if (const json::value* enabled = entry.if_contains("enabled"); enabled && !enabled->is_null()) {
      if (!enabled->is_bool()) return refusal(name, at + ".enabled", "must be a boolean or null");
      item.enabled = enabled->get_bool();
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Adapts the answer handler to the reply a launch-at-login member expects. The returned function
// owns the handler, so it stays usable after dispatchHostCall has returned, and encoding happens
// on whichever thread replies.
template <class T>
HostPlatform::Reply<T> replyTo(AnswerHandler answer) {
  return [answer = std::move(answer)](Outcome<T> outcome) { answer(encodeAnswer(outcome)); };
}

}  // namespace

void dispatchHostCall(HostPlatform& platform, std::string_view name, const json::object& args,
                      AnswerHandler answer) {
  // Refers to the local answer handler, so it must not be used once that has been moved into a
  // reply; the branches that move it return at once.
  const auto refuse = [&](const std::string& text) { answer(HostAnswer::rejection(text)); };

  // The program's seven commands.
  if (name == command::getToken) return answer(encodeAnswer(platform.getToken()));
  if (name == command::storeToken) {
    auto value = textArgument(args, name, "value");
    if (!value.value) return refuse(value.rejection);
    // Checked ahead of the platform call, so an oversized value never reaches storeToken.
    if (auto tooLong = vaultLimitRejection(*value.value)) return refuse(*tooLong);
    return answer(encodeAnswer(platform.storeToken(*value.value)));
  }
  if (name == command::clearToken) return answer(encodeAnswer(platform.clearToken()));
  if (name == command::wasAutostarted)
    return answer(HostAnswer::success(platform.wasAutostarted()));
  if (name == command::positionNearTray) return answer(encodeAnswer(platform.positionNearTray()));
  if (name == command::setTrayState) {
    // Items are decoded before the tooltip: when both are bad, the refusal names the items. The
    // tray is touched after both have passed.
    auto items = trayItemsArgument(args, name);
    if (!items.value) return refuse(items.rejection);
    auto tooltip = textArgument(args, name, "tooltip");
    if (!tooltip.value) return refuse(tooltip.rejection);
    return answer(encodeAnswer(platform.setTrayState(*items.value, *tooltip.value)));
  }
  if (name == command::quitApp) {
    // Returns nothing to encode, so the call is answered with a null success whatever the platform
    // did.
    platform.quitApp();
    return answer(HostAnswer::success(nullptr));
  }

  // The shell's operations.
  if (name == command::setWindowSize) {
    // Width is checked before height, and the window is not resized unless both are good.
    auto width = pixelsArgument(args, name, "width");
    if (!width.value) return refuse(width.rejection);
    auto height = pixelsArgument(args, name, "height");
    if (!height.value) return refuse(height.rejection);
    return answer(encodeAnswer(platform.setWindowSize(*width.value, *height.value)));
  }
  if (name == command::showWindow) return answer(encodeAnswer(platform.showWindow()));
  if (name == command::focusWindow) return answer(encodeAnswer(platform.focusWindow()));
  if (name == command::hideWindow) return answer(encodeAnswer(platform.hideWindow()));
  if (name == command::autostartIsEnabled)
    return platform.autostartIsEnabled(replyTo<bool>(std::move(answer)));
  if (name == command::autostartEnable)
    return platform.autostartEnable(replyTo<Done>(std::move(answer)));
  if (name == command::autostartDisable)
    return platform.autostartDisable(replyTo<Done>(std::move(answer)));
  if (name == command::notificationPermissionGranted)
    return answer(encodeAnswer(platform.notificationPermissionGranted()));
  if (name == command::requestNotificationPermission)
    return answer(encodeAnswer(platform.requestNotificationPermission()));
  if (name == command::showNotification) {
    auto title = textArgument(args, name, "title");
    if (!title.value) return refuse(title.rejection);
    auto body = textArgument(args, name, "body");
    if (!body.value) return refuse(body.rejection);
    return answer(encodeAnswer(platform.showNotification(*title.value, *body.value)));
  }
  if (name == command::openUrl) {
    auto url = textArgument(args, name, "url");
    if (!url.value) return refuse(url.rejection);
    // Runs on the decoded text; an address that fails is refused here and openUrl is not called.
    if (!isOpenableAddress(*url.value))
      return refuse(refusal(name, "url", "must be an http, https, mailto or tel address").text);
    return answer(encodeAnswer(platform.openUrl(*url.value)));
  }

  // Serialised so that the name, whatever it holds, stays one quoted line.
  refuse("unknown host command " + json::serialize(json::string(name)));
}

}  // namespace zelk::host
