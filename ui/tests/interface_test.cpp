// The interface's end while an answer of the service is still on its way: the engine's work,
// the transport's own thread included, ends before the loop it posts to is destroyed.
#include "ui/interface.h"

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "engine/engine_thread.h"
#include "tracker/memory_local_store.h"
#include "ui/testing/recording_bridge.h"

namespace zelk::ui {
namespace {
namespace asio = boost::asio;
using namespace std::chrono_literals;

// Takes one request and answers it only when told, after the engine has gone.
class LateServer {
 public:
  LateServer() : acceptor_(context_, {asio::ip::address_v4::loopback(), 0}) {
    thread_ = std::thread([this] {
      asio::ip::tcp::socket socket(context_);
      boost::system::error_code error;
      acceptor_.accept(socket, error);
      std::string request;
      asio::read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n", error);
      asked_.set_value();
      answerNow_.get_future().wait();
      const std::string answer =
          "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      asio::write(socket, asio::buffer(answer), error);
      std::this_thread::sleep_for(300ms);  // time for a transport thread to post it
    });
  }
  ~LateServer() { thread_.join(); }
  std::string baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  void waitForRequest() { asked_.get_future().wait(); }
  void answer() { answerNow_.set_value(); }

 private:
  asio::io_context context_;
  asio::ip::tcp::acceptor acceptor_;
  std::promise<void> asked_;
  std::promise<void> answerNow_;
  std::thread thread_;
};

TEST(InterfaceEnd, AnAnswerOnItsWayWhenTheEngineEndsReachesNothing) {
  LateServer server;
  auto store = std::make_shared<tracker::MemoryLocalStore>();
  testing::RecordingBridge bridge;
  bridge.tokenStore->record = client::TokenPair::make("access", "refresh-0123456789");
  {
    engine::EngineThread engine;
    std::unique_ptr<Interface> interface;
    engine.post([&] {
      interface = std::make_unique<Interface>(engine.executor(), bridge, store,
                                              AppConfig{server.baseUrl(), "http://127.0.0.1:3000"},
                                              [](std::string) {});
      interface->start();
    });
    engine.start();
    server.waitForRequest();  // the boot's first request is out
    engine.stop([&] { interface.reset(); });
  }  // the engine's loop is gone
  server.answer();
  // The sanitizer build reports a use after free here if the transport's thread posts the
  // answer to the destroyed loop; without it, the test just ends.
}

}  // namespace
}  // namespace zelk::ui
