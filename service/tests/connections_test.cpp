#include "service_test_support.h"

#include <boost/asio/ip/tcp.hpp>

#include <poll.h>
#include <unistd.h>

#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

namespace zelk::service {
namespace {

namespace asio = boost::asio;

// User and system CPU time the process has used so far.
std::chrono::milliseconds cpuTimeOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);  // utime, stime
  return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

TEST(Connections, WithNoDescriptorLeftTheServiceWaitsInsteadOfSpinningAndRecovers) {
  ServiceProcess service({.maxOpenFiles = 64});
  asio::io_context ioc;
  // The sanitizers check a type the first time they meet it, with a pipe: let them meet a
  // connection closed by its client while descriptors are still left.
  asio::ip::tcp::socket(ioc).connect({asio::ip::make_address("127.0.0.1"), service.port()});
  EXPECT_EQ(service.request("GET", "/api/v1/me").status, 401);

  std::vector<asio::ip::tcp::socket> idle;
  for (int i = 0; i < 150; ++i) {
    idle.emplace_back(ioc);
    idle.back().connect({asio::ip::make_address("127.0.0.1"), service.port()});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto before = cpuTimeOf(service.pid());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Retrying accept at once would burn the whole second.
  EXPECT_LT(cpuTimeOf(service.pid()) - before, std::chrono::milliseconds(300));

  idle.clear();
  EXPECT_EQ(service.request("GET", "/api/v1/me").status, 401);
}

bool readableWithin(asio::ip::tcp::socket& socket, int ms) {
  pollfd watch{socket.native_handle(), POLLIN, 0};
  return poll(&watch, 1, ms) == 1;
}

TEST(Connections, BeyondTheCapAConnectionWaitsUntilOneEnds) {
  ServiceProcess service;
  asio::io_context ioc;
  const std::string request =
      "GET /api/v1/me HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) + "\r\n\r\n";
  auto ask = [&] {
    asio::ip::tcp::socket socket(ioc);
    socket.connect({asio::ip::make_address("127.0.0.1"), service.port()});
    asio::write(socket, asio::buffer(request));
    return socket;
  };
  // Each answered and kept open, so the service holds every one of them.
  std::vector<asio::ip::tcp::socket> held;
  for (int i = 0; i < 256; ++i) {
    held.push_back(ask());
    std::string answer;
    asio::read_until(held.back(), asio::dynamic_buffer(answer), "\r\n\r\n");
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 401")) << i << ": " << answer;
  }
  asio::ip::tcp::socket waiting = ask();
  EXPECT_FALSE(readableWithin(waiting, 300)) << "the 257th is not served while 256 are open";
  held.front().close();
  EXPECT_TRUE(readableWithin(waiting, 5000)) << "served once one has ended";
}

std::uint16_t portOf(const std::string& url) {
  return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
}

// What the service answers to `request`, sent as it stands, up to the end of the head.
std::string rawAnswer(std::uint16_t port, const std::string& request) {
  asio::io_context ioc;
  asio::ip::tcp::socket socket(ioc);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(request));
  std::string answer;
  boost::system::error_code ended;
  asio::read_until(socket, asio::dynamic_buffer(answer), "\r\n\r\n", ended);
  return answer;
}

TEST(Connections, ARequestNamingTwoHostsIsBadOnEveryListener) {
  ServiceProcess service({.extraArgs = {"--dashboard", "127.0.0.1:0"}});
  for (auto [listener, port, path] :
       {std::tuple{"api", service.port(), "/api/v1/me"},
        std::tuple{"dashboard", portOf(service.dashboardUrl()), "/"}}) {
    const std::string own = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string get = "GET " + std::string(path) + " HTTP/1.1\r\n";
    for (const std::string& second : {std::string("Host: rebound.example\r\n"), own}) {
      EXPECT_TRUE(rawAnswer(port, get + own + second + "\r\n").starts_with("HTTP/1.1 400 "))
          << listener << " with " << second;
    }
    EXPECT_FALSE(rawAnswer(port, get + own + "\r\n").starts_with("HTTP/1.1 400 "))
        << listener << " with one";
  }
}

}  // namespace
}  // namespace zelk::service
