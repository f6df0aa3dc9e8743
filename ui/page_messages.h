#pragma once

// What a page sends the engine over the page link, read from its JSON text:
//   {"type":"hello","query":"?autostarted","notificationPermission":"granted","reducedMotion":false}
//   {"type":"event","handler":"onStart","value":...,"fields":{"email":"..."}}
//   {"type":"trayClick","id":"start"}
//   {"type":"online"}      the browser's window 'online' event: the network is back
//   {"type":"visibility","hidden":true}   the page went out of sight (another tab, a
//                                         minimised browser) or came back; hello says it too
// Anything else, or text that is not such an object, reads as nothing.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zelk::ui {

struct PageHello {
  std::string query;
  std::string notificationPermission = "default";
  bool reducedMotion = false;
  bool hidden = false;
};

struct PageEvent {
  std::string handler;
  // The element's value: text for entries and valued buttons, a boolean for checkboxes.
  std::optional<std::string> text;
  std::optional<bool> checked;
  std::map<std::string, std::string, std::less<>> fields;  // a submitted form's named entries
};

struct PageTrayClick {
  std::string id;
};

struct PageOnline {};

struct PageVisibility {
  bool hidden = false;
};

using PageMessage = std::variant<PageHello, PageEvent, PageTrayClick, PageOnline, PageVisibility>;

std::optional<PageMessage> parsePageMessage(std::string_view json);

}  // namespace zelk::ui
