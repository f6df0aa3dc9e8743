// zelk-engine-check: the engine on its own, with no window. Signs in to the service given on
// the command line, punches a whole day (start, break, resume, end) through the Tracker and
// the real store, and prints the finished day's view as the window would get it.
//
//   zelk-engine-check SERVICE_URL EMAIL < password
//
// The password is read from standard input (or ZELK_CHECK_PASSWORD), never from the command
// line, where other users of the machine could read it. Exits 0 when the day was delivered to
// the service and ended as "finished"; 1 with the reason on standard error otherwise.
#include <boost/asio/co_spawn.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "client/api_client.h"
#include "core/work_status.h"
#include "engine/engine_thread.h"
#include "tracker/outbox.h"
#include "tracker/sqlite_local_store.h"
#include "tracker/tracker.h"
#include "ui/element_json.h"
#include "ui/finished_view.h"

namespace {

namespace asio = boost::asio;
using namespace zelk;

// The tokens for this run only; the desktop program keeps them in the system's vault.
class MemoryTokenStore final : public client::TokenStore {
 public:
  asio::awaitable<std::optional<client::TokenPair>> get() override { co_return tokens_; }
  asio::awaitable<void> set(client::TokenPair tokens) override {
    tokens_ = std::move(tokens);
    co_return;
  }
  asio::awaitable<void> clear() override {
    tokens_.reset();
    co_return;
  }

 private:
  std::optional<client::TokenPair> tokens_;
};

std::string readPassword() {
  if (const char* fromEnvironment = std::getenv("ZELK_CHECK_PASSWORD")) return fromEnvironment;
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string status(const tracker::Tracker& tracker) {
  return std::string(core::toString(tracker.view().status));
}

asio::awaitable<void> punchADay(tracker::Tracker& tracker, std::string email,
                                std::string password) {
  co_await tracker.boot();
  co_await tracker.signIn(std::move(email), std::move(password));
  std::printf("signed in as %s\n", tracker.state()->profile->email.c_str());
  co_await tracker.start();
  std::printf("start work: %s\n", status(tracker).c_str());
  co_await tracker.takeBreak();
  std::printf("take a break: %s\n", status(tracker).c_str());
  co_await tracker.resume();
  std::printf("resume: %s\n", status(tracker).c_str());
  co_await tracker.end();
  co_await tracker.flush();
  std::printf("end work: %s\n", status(tracker).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zelk-engine-check SERVICE_URL EMAIL < password\n");
    return 2;
  }
  const std::string password = readPassword();
  try {
    // The engine thread of every face; the objects below outlive its loop and are read here
    // only once it has ended.
    engine::EngineThread runner;
    auto api = std::make_shared<client::ApiClient>(client::ClientOptions{
        argv[1], std::make_shared<MemoryTokenStore>(), {}, nullptr, 15000, {}});
    const auto file = tracker::defaultLocalStorePath();
    auto local = std::make_shared<tracker::SqliteLocalStore>(file);
    std::printf("store: %s\n", file.string().c_str());
    tracker::TrackerDeps deps;
    deps.client = api;
    deps.store = std::make_shared<tracker::OutboxStore>(*local);
    deps.accountStore = local;
    tracker::Tracker tracker(runner.executor(), std::move(deps));

    // The tracker may leave a retry timer behind; the run ends with the day, or with a failure
    // that ended the engine's loop.
    std::promise<void> ended;
    std::atomic<bool> told = false;
    auto tell = [&](std::exception_ptr error) {
      if (told.exchange(true)) return;
      if (error)
        ended.set_exception(error);
      else
        ended.set_value();
    };
    runner.start(tell);
    asio::co_spawn(runner.executor(), punchADay(tracker, argv[2], password), tell);
    auto outcome = ended.get_future();
    outcome.wait();
    runner.stop();
    outcome.get();

    const tracker::DayView view = tracker.view();
    const auto& profile = tracker.state()->profile;
    ui::FinishedView finished{profile ? ui::Zone(profile->timezone) : ui::Zone(), view};
    std::printf("%s\n", ui::toJson(ui::render(finished)).c_str());
    if (view.status != core::WorkStatus::Finished || view.pendingCount != 0) {
      std::fprintf(stderr, "zelk-engine-check: the day did not reach the service (%d pending)\n",
                   view.pendingCount);
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelk-engine-check: %s\n", error.what());
    return 1;
  }
}
