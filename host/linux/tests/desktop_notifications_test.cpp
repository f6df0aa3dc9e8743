// Notifications against the fake daemon on a private session bus (with_private_desktop.sh
// --notifications): what Notify carries, and which of the daemon's ActionInvoked reach the
// program.
#include "host/linux/desktop_notifications.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zelk::host {
namespace {
using namespace std::chrono_literals;

bool iterateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return done();
}

std::vector<std::string> notes() {
  std::vector<std::string> lines;
  std::ifstream in(std::getenv("ZELK_TEST_NOTES"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The user's click, played by the fake daemon: ActionInvoked, then NotificationClosed.
void invoke(guint32 id, const char* key) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "com.ovk.zelk.TestNotifications", "Invoke", g_variant_new("(us)", id, key), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  ASSERT_NE(reply, nullptr) << error->message;
  g_variant_unref(reply);
  g_object_unref(bus);
}

TEST(DesktopNotifications, CarryTheIconAndActionsAndHandBackOnlyTheirOwn) {
  ASSERT_NE(std::getenv("ZELK_TEST_NOTES"), nullptr);
  std::vector<std::string> taken;
  DesktopNotifications notifications([&](std::string key) { taken.push_back(std::move(key)); });
  ASSERT_TRUE(notifications.show("Plain", "no actions").ok());  // the daemon's id 1
  ASSERT_TRUE(notifications
                  .show("Asked", "with actions",
                        {{"default", "Open Zelk"}, {"onAwayKeep:p1", "Keep as work"}})
                  .ok());  // id 2
  ASSERT_TRUE(iterateUntil([] { return notes().size() == 2; }));
  const std::string asked = notes()[1];
  EXPECT_NE(asked.find(R"("actions": ["default", "Open Zelk", "onAwayKeep:p1", "Keep as work"])"),
            std::string::npos)
      << asked;
  EXPECT_NE(asked.find(R"("image-data": "64x64")"), std::string::npos) << asked;
  EXPECT_NE(asked.find(R"("desktop-entry": "com.ovk.zelk")"), std::string::npos) << asked;

  invoke(2, "onAwayKeep:p1");
  ASSERT_TRUE(iterateUntil([&] { return !taken.empty(); }));
  // Not ours to act on: a notification without actions, one the daemon has closed since, and
  // another program's.
  invoke(1, "default");
  invoke(2, "default");
  invoke(7, "default");
  iterateUntil([] { return false; }, 300ms);
  EXPECT_EQ(taken, (std::vector<std::string>{"onAwayKeep:p1"}));
}

}  // namespace
}  // namespace zelk::host
