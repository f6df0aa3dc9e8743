#include "service_test_support.h"

#include "service/testing/http_exchange.h"

#include <boost/asio/ip/tcp.hpp>

#include <poll.h>
#include <unistd.h>

#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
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

bool readableWithin(asio::ip::tcp::socket& socket, int ms) {
  pollfd watch{socket.native_handle(), POLLIN, 0};
  return poll(&watch, 1, ms) == 1;
}

// The connection has been closed by the service: what is left to read ends.
bool closedWithin(asio::ip::tcp::socket& socket, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !readableWithin(socket, static_cast<int>(left.count()))) return false;
    char chunk[4096];
    boost::system::error_code error;
    socket.read_some(asio::buffer(chunk), error);
    if (error) return true;
  }
}

std::string getMe(std::uint16_t port) {
  return "GET /api/v1/me HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

TEST(Connections, UnderALimitOf64DescriptorsTheServiceNeverRunsOutOfThem) {
  // No connection first to let the sanitizers meet the types they check: they need two
  // descriptors of their own for that, whenever it comes.
  ServiceProcess service({.maxOpenFiles = 64});
  asio::io_context ioc;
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
  EXPECT_EQ(service.request("GET", "/api/v1/me").status, 401) << "answered among the crowd";
  service.addUser("ann@example.com", "ann-secret-1");
  EXPECT_NO_THROW(service.signIn("ann@example.com", "ann-secret-1")) << "the database works";

  idle.clear();
  EXPECT_EQ(service.request("GET", "/api/v1/me").status, 401);
  EXPECT_EQ(kill(service.pid(), 0), 0) << "still running";
}

TEST(Connections, AtTheCapTheConnectionWaitingLongestMakesRoom) {
  ServiceProcess service;
  asio::io_context ioc;
  auto ask = [&] {
    asio::ip::tcp::socket socket(ioc);
    socket.connect({asio::ip::make_address("127.0.0.1"), service.port()});
    asio::write(socket, asio::buffer(getMe(service.port())));
    return socket;
  };
  // Each answered and kept open, waiting for a next request that does not come.
  std::vector<asio::ip::tcp::socket> held;
  for (int i = 0; i < 256; ++i) {
    held.push_back(ask());
    std::string answer;
    asio::read_until(held.back(), asio::dynamic_buffer(answer), "\r\n\r\n");
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 401")) << i << ": " << answer;
  }
  asio::ip::tcp::socket newcomer = ask();
  EXPECT_TRUE(readableWithin(newcomer, 5000)) << "the 257th is answered";
  EXPECT_TRUE(closedWithin(held.front(), 5000)) << "the first one made room";
  EXPECT_FALSE(closedWithin(held.back(), 100)) << "the last one stays";
}

TEST(Connections, BusyConnectionsAreNotClosedForRoom) {
  ServiceProcess service({.faults = true});
  // Every one of the first 256 is answered after 2 s, and busy meanwhile.
  service.scriptFault(R"({"path":"/api/v1/me","fault":"delay","delayMs":2000,"count":256})");
  asio::io_context ioc;
  std::vector<asio::ip::tcp::socket> busy;
  for (int i = 0; i < 256; ++i) {
    busy.emplace_back(ioc);
    busy.back().connect({asio::ip::make_address("127.0.0.1"), service.port()});
    asio::write(busy.back(), asio::buffer(getMe(service.port())));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  asio::ip::tcp::socket waiting(ioc);
  waiting.connect({asio::ip::make_address("127.0.0.1"), service.port()});
  asio::write(waiting, asio::buffer(getMe(service.port())));
  EXPECT_FALSE(readableWithin(waiting, 300)) << "the 257th waits while 256 are busy";
  EXPECT_TRUE(readableWithin(waiting, 10000)) << "and is served once they are answered";
  for (auto& socket : busy) {
    std::string answer;
    boost::system::error_code error;
    asio::read_until(socket, asio::dynamic_buffer(answer), "\r\n\r\n", error);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 401")) << "none was cut off: " << answer;
  }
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

// 300 clients on each listener that send their request head a byte a second: the owner is
// answered at once all the same, and the trickling clients go once the head's time is up.
TEST(Connections, ThreeHundredTricklingClientsHoldNobodyOut) {
  ServiceProcess service({.extraArgs = {"--dashboard", "127.0.0.1:0"}});
  const std::vector<std::pair<std::uint16_t, std::string>> listeners{
      {service.port(), "/api/v1/me"}, {portOf(service.dashboardUrl()), "/"}};
  asio::io_context ioc;
  std::vector<asio::ip::tcp::socket> crowd;
  for (const auto& [port, path] : listeners) {
    for (int i = 0; i < 300; ++i) {
      crowd.emplace_back(ioc);
      crowd.back().connect({asio::ip::make_address("127.0.0.1"), port});
    }
  }
  const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  std::atomic<bool> trickling = true;
  std::thread trickle([&] {
    for (std::size_t at = 0; trickling; ++at) {
      for (auto& socket : crowd) {
        boost::system::error_code ignored;
        socket.write_some(asio::buffer(&head[at % head.size()], 1), ignored);
      }
      for (int i = 0; i < 10 && trickling; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const auto started = std::chrono::steady_clock::now();
  for (const auto& [port, path] : listeners) {
    // Far below the program's own 15 s; the 300 would hold a slot each for a minute.
    EXPECT_NO_THROW(testing::exchange(port, "GET", path, "", {}, 5000)) << path;
  }
  // The head's time runs from the connection: a few seconds, whatever trickles in.
  std::size_t closed = 0;
  for (auto& socket : crowd) closed += closedWithin(socket, 10000) ? 1 : 0;
  EXPECT_EQ(closed, crowd.size()) << "every trickling client is gone";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  trickling = false;
  trickle.join();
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
