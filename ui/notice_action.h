#pragma once

// A choice a desktop notification offers. The host shows it where the platform can (a
// button, or a click on the notification itself for `defaultNoticeAction`) and gives `key`
// back to the interface when the user takes it (Interface::noticeAction).

#include <string>
#include <string_view>

namespace zelk::ui {

// A click on the notification itself: the window comes up, at whatever it asks.
inline constexpr std::string_view defaultNoticeAction = "default";

struct NoticeAction {
  std::string key;
  std::string label;
  bool operator==(const NoticeAction&) const = default;
};

inline NoticeAction openNoticeAction() {
  return {std::string(defaultNoticeAction), "Open Zelk"};
}

}  // namespace zelk::ui
