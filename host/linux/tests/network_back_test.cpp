// The test enters a network namespace of its own before GIO starts, so adding and removing
// the default route there makes GIO's netlink monitor see the network come and go without
// touching the machine's own routes.
#include "host/linux/network_back.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace zelk::host {
namespace {
using namespace std::chrono_literals;

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  return static_cast<bool>(out << text << std::flush);
}

// Root needs only a network namespace; anyone else becomes root of a user namespace first,
// as `unshare -rn` does.
bool enterOwnNetwork() {
  if (geteuid() == 0) return unshare(CLONE_NEWNET) == 0;
  const auto uid = std::to_string(geteuid());
  const auto gid = std::to_string(getegid());
  return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 && writeFile("/proc/self/setgroups", "deny") &&
         writeFile("/proc/self/uid_map", "0 " + uid + " 1") &&
         writeFile("/proc/self/gid_map", "0 " + gid + " 1");
}

void iterateFor(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5000);
  }
}

bool iterateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5000);
  }
  return done();
}

void route(const std::string& change) {
  ASSERT_EQ(std::system(("ip route " + change + " default dev lo").c_str()), 0) << change;
}

// GIO repeats `network-changed` up to about 1.5 s after a route changes, with availability
// unchanged, so a return may be told more than once; what matters is that it is told soon,
// and never while the network is gone or for a flap shorter than the quiet second.
TEST(NetworkBack, TellsOfAReturnThatLastsAQuietSecondAndOfNothingElse) {
  if (!enterOwnNetwork()) GTEST_SKIP() << "no network namespace may be made here";
  ASSERT_EQ(std::system("ip link set lo up"), 0);
  int notices = 0;
  NetworkBack back([&] { ++notices; });
  iterateFor(300ms);
  ASSERT_FALSE(g_network_monitor_get_network_available(g_network_monitor_get_default()))
      << "the namespace starts without a default route";

  route("add");
  EXPECT_TRUE(iterateUntil([&] { return notices > 0; }, 5s)) << "back";
  iterateFor(2s);

  route("del");
  iterateFor(100ms);
  int told = notices;
  iterateFor(2s);
  EXPECT_EQ(notices, told) << "going away is not news";

  route("add");
  iterateFor(200ms);
  route("del");
  iterateFor(2s);
  EXPECT_EQ(notices, told) << "a flap";

  route("add");
  EXPECT_TRUE(iterateUntil([&] { return notices > told; }, 5s)) << "back again";
}

}  // namespace
}  // namespace zelk::host
