#pragma once

// The engine's end of the native host's command channel. A call names a command and carries
// one JSON object of named arguments; the host answers once, with a JSON value or a bare
// rejection text. The host also pushes named events with a JSON payload.
//
// Besides the program's seven commands the channel carries the shell's own operations under
// the names below, so a host implements one dispatcher for both.

#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace zelk::ui {

class HostChannel {
 public:
  using EventHandler = std::function<void(const boost::json::value& payload)>;

  virtual ~HostChannel() = default;

  // The host's answer; throws HostRejection (ui/host_bridge.h) with the host's text.
  virtual boost::asio::awaitable<boost::json::value> invoke(std::string name,
                                                            boost::json::object args) = 0;
  // Every later event of that name calls `handler` on the engine thread until the returned
  // function is called.
  virtual std::function<void()> listen(std::string event, EventHandler handler) = 0;
};

namespace host_command {
// The program's own commands.
inline constexpr std::string_view getToken = "get_token";      // -> text or null
inline constexpr std::string_view storeToken = "store_token";  // {value}
inline constexpr std::string_view clearToken = "clear_token";
inline constexpr std::string_view wasAutostarted = "was_autostarted";  // -> bool
inline constexpr std::string_view positionNearTray = "position_near_tray";
inline constexpr std::string_view setTrayState = "set_tray_state";  // {items, tooltip}
inline constexpr std::string_view quitApp = "quit_app";

// The shell's operations.
inline constexpr std::string_view setWindowSize = "set_window_size";  // {width, height}
inline constexpr std::string_view showWindow = "show_window";
inline constexpr std::string_view focusWindow = "focus_window";
inline constexpr std::string_view hideWindow = "hide_window";
inline constexpr std::string_view autostartIsEnabled = "autostart_is_enabled";  // -> bool
inline constexpr std::string_view autostartEnable = "autostart_enable";
inline constexpr std::string_view autostartDisable = "autostart_disable";
inline constexpr std::string_view notificationPermissionGranted =
    "notification_permission_granted";  // -> bool
inline constexpr std::string_view requestNotificationPermission =
    "request_notification_permission";  // -> "granted", "denied" or "default"
inline constexpr std::string_view showNotification = "show_notification";  // {title, body}
inline constexpr std::string_view openUrl = "open_url";                    // {url}

// The host's events. tray-action's payload is the chosen tray entry's id as text;
// network-back (payload null) tells that the system sees the network available again.
inline constexpr std::string_view trayAction = "tray-action";
inline constexpr std::string_view networkBack = "network-back";
}  // namespace host_command

}  // namespace zelk::ui
