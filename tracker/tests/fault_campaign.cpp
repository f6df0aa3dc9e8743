// A randomized fault campaign: seeded scenarios of a user punching through the real engine
// (Tracker over the SQLite LocalStore and the libcurl client) against the real zelk-service,
// with dropped requests, lost answers, time-outs, 5xx and 401 answers, the service stopped and
// restarted on the same database, and the program killed (SIGKILL) at random moments. At the
// end of each scenario every punch the user saw must be stored at the service exactly once,
// and the service's day must be the one the user's punches make.
//
//   zelk_fault_campaign --scenarios N [--seed S] [--verbose]
//
// prints one line of figures and exits non-zero when anything was lost, doubled or disagrees.
// The program plays both parts: the campaign, and (with --drive or --settle, started by the
// campaign as a child process) the user's program.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/api_client.h"
#include "core/work_status.h"
#include "engine/clock.h"
#include "engine/uuid.h"
#include "service/testing/service_process.h"
#include "tracker/refused_punches.h"
#include "tracker/sqlite_local_store.h"
#include "tracker/tests/punch.h"
#include "tracker/tests/temp_dir.h"
#include "tracker/tracker.h"

namespace zelk::tracker {
namespace {

namespace asio = boost::asio;
namespace json = boost::json;
using core::PunchAction;
using core::WorkStatus;

constexpr const char* password = "campaign-pass";

// --- The user's program -----------------------------------------------------------------

// The tokens kept beside the outbox, so that they survive a kill as the vault's would.
class StoredTokens final : public client::TokenStore {
 public:
  explicit StoredTokens(LocalStore& store) : store_(store) {}
  asio::awaitable<std::optional<client::TokenPair>> get() override {
    auto text = store_.load("campaign.tokens");
    if (!text) co_return std::nullopt;
    co_return client::TokenPair::parse(*text);
  }
  asio::awaitable<void> set(client::TokenPair tokens) override {
    store_.save("campaign.tokens", tokens.serialize());
    co_return;
  }
  asio::awaitable<void> clear() override {
    store_.remove("campaign.tokens");
    co_return;
  }

 private:
  LocalStore& store_;
};

// Lines to the campaign, written at once so that a kill loses none that were written.
void report(const std::string& line) {
  const std::string text = line + "\n";
  if (write(STDOUT_FILENO, text.data(), text.size()) < 0) _exit(3);
}

asio::awaitable<void> pause(int ms) {
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(ms));
  co_await timer.async_wait(asio::use_awaitable);
}

struct DriverArgs {
  std::filesystem::path dir;
  std::string baseUrl;
  std::string email;
  std::uint64_t seed = 0;
  int steps = 0;  // 0: settle instead of punching
};

asio::awaitable<void> signedIn(Tracker& tracker, const std::string& email) {
  if (tracker.state()->auth != AuthStatus::SignedOut) co_return;
  try {
    co_await tracker.signIn(email, password);
  } catch (const std::exception&) {
    // Still signed out; the next step tries again, as the user would.
  }
}

asio::awaitable<void> drive(Tracker& tracker, const DriverArgs& args) {
  co_await tracker.boot();
  co_await signedIn(tracker, args.email);
  std::mt19937_64 rng(args.seed);
  for (int step = 0; step < args.steps; ++step) {
    const WorkStatus status = tracker.view().status;
    std::optional<PunchAction> action;
    bool confirm = false;
    switch (status) {
      case WorkStatus::NotStarted:
        action = PunchAction::Start;
        break;
      case WorkStatus::Working:
        action = rng() % 3 == 0 ? PunchAction::End : PunchAction::Break;
        break;
      case WorkStatus::OnBreak:
        action = rng() % 4 == 0 ? PunchAction::End : PunchAction::Resume;
        break;
      case WorkStatus::Finished:
        if (rng() % 2 == 0) {
          action = PunchAction::Start;
          confirm = true;
        }
        break;
    }
    if (action) {
      co_await testing::punch(tracker, *action, confirm);
      // The punch has returned: it is on screen, saved on this PC.
      const auto& outbox = tracker.state()->outbox;
      if (!outbox.empty() && outbox.back().type == *action) report("seen " + outbox.back().id);
    } else {
      co_await tracker.flush();
    }
    co_await signedIn(tracker, args.email);
    co_await pause(static_cast<int>(rng() % 40));
  }
  report("done");
}

asio::awaitable<void> settle(Tracker& tracker, const DriverArgs& args) {
  co_await tracker.boot();
  for (int round = 0; round < 40; ++round) {
    co_await signedIn(tracker, args.email);
    co_await tracker.flush();
    if (tracker.state()->auth == AuthStatus::SignedIn && tracker.state()->online &&
        tracker.view().pendingCount == 0)
      break;
    co_await pause(250);
  }
  for (const auto& refused : tracker.state()->refused) report("refused " + refused.punch.id);
  report("final " + std::string(core::toString(tracker.view().status)) + " " +
         std::to_string(tracker.view().pendingCount));
}

int runDriver(const DriverArgs& args) {
  asio::io_context context;
  auto local = std::make_shared<SqliteLocalStore>(args.dir / "local.db");
  client::ClientOptions options;
  options.baseUrl = args.baseUrl;
  options.tokens = std::make_shared<StoredTokens>(*local);
  options.timeoutMs = 700;
  std::unique_ptr<Tracker> tracker;
  options.onAuthLost = [&] {
    if (tracker) tracker->authLost();
  };
  TrackerDeps deps;
  deps.client = std::make_shared<client::ApiClient>(std::move(options));
  deps.store = std::make_shared<OutboxStore>(*local);
  deps.deviceId = "5d0c3a0e-1b2f-4c3d-8e4f-00000000c0de";
  deps.deviceTimezone = "UTC";
  deps.accountStore = local;
  // Every id is told before its punch is saved: a kill after the save may leave the punch
  // on screen without its "seen" line.
  deps.uuid = [] {
    std::string id = engine::randomUuid();
    report("made " + id);
    return id;
  };
  tracker = std::make_unique<Tracker>(context.get_executor(), deps);
  // What the outbox already holds is on screen from the start.
  for (const auto& entry : tracker->state()->outbox)
    if (entry.status == OutboxStatus::Pending) report("seen " + entry.id);
  auto work = args.steps > 0 ? drive(*tracker, args) : settle(*tracker, args);
  bool finished = false;
  asio::co_spawn(context, std::move(work), [&](std::exception_ptr failure) {
    finished = true;
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        report(std::string("failure ") + e.what());
      }
    }
    context.stop();
  });
  context.run();
  tracker.reset();
  return finished ? 0 : 4;
}

// --- The campaign -------------------------------------------------------------------------

// A zone where it is about noon now, so that no scenario crosses the account's midnight.
std::string zoneNearNoon() {
  const auto utcHour = static_cast<int>((engine::systemNowMs() / 3'600'000) % 24);
  const int hoursEast = 12 - utcHour;
  if (hoursEast == 0) return "Etc/GMT";
  return hoursEast > 0 ? "Etc/GMT-" + std::to_string(hoursEast)
                       : "Etc/GMT+" + std::to_string(-hoursEast);
}

struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string buffer;
  std::vector<std::string> lines;
};

Child startChild(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    for (auto& arg : copy) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(fds[1]);
  return Child{pid, fds[0], {}, {}};
}

// Reads the child's lines until it ends, `lineLimit` lines have come, or `ms` have passed.
// Gives true when the child closed its output.
bool readChild(Child& child, std::size_t lineLimit, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (child.lines.size() < lineLimit) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd p{child.out, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(child.out, chunk, sizeof chunk);
    if (n <= 0) return true;
    child.buffer.append(chunk, static_cast<std::size_t>(n));
    for (auto eol = child.buffer.find('\n'); eol != std::string::npos;
         eol = child.buffer.find('\n')) {
      child.lines.push_back(child.buffer.substr(0, eol));
      child.buffer.erase(0, eol + 1);
    }
  }
  return false;
}

void endChild(Child& child, bool kill) {
  if (kill) ::kill(child.pid, SIGKILL);
  int status = 0;
  waitpid(child.pid, &status, 0);
  readChild(child, SIZE_MAX, 5000);  // what it wrote before it ended
  close(child.out);
}

struct Figures {
  int scenarios = 0;
  int kills = 0;
  int serviceRestarts = 0;
  int seen = 0;
  int stored = 0;
  int told = 0;  // refused by the service and shown to the user, not stored
  int lost = 0;
  int doubled = 0;
  int statusMismatches = 0;
};

struct Verdict {
  std::string result;
  std::string code;
};

std::map<std::string, Verdict> verdictsOf(const std::string& db, const std::string& email) {
  sqlite3* handle = nullptr;
  std::map<std::string, Verdict> verdicts;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open the service's database");
  auto query = [&](const char* sql, auto row) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("query failed: ") + sqlite3_errmsg(handle));
    sqlite3_bind_text(statement, 1, email.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
    sqlite3_finalize(statement);
  };
  auto text = [](sqlite3_stmt* s, int i) {
    const auto* value = sqlite3_column_text(s, i);
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
  };
  query(
      "SELECT v.client_event_id, v.result, v.code FROM verdicts v JOIN users u ON u.id = "
      "v.user_id WHERE u.email = ?1",
      [&](sqlite3_stmt* s) {
        verdicts[text(s, 0)] = {text(s, 1), text(s, 2)};
      });
  sqlite3_close(handle);
  return verdicts;
}

// Faults for the next requests of a life, chosen by the scenario's dice.
void scriptFaults(service::testing::ServiceProcess& service, std::mt19937_64& rng) {
  static const char* paths[] = {"/api/v1/time/sync", "/api/v1/time/sync", "/api/v1/time/today",
                                "/api/v1/me"};
  const int count = static_cast<int>(rng() % 3);
  for (int i = 0; i < count; ++i) {
    const std::string path = paths[rng() % 4];
    const int times = 1 + static_cast<int>(rng() % 3);
    json::object fault{{"path", path}, {"count", times}};
    switch (rng() % 5) {
      case 0:
        fault["fault"] = "drop";
        break;
      case 1:
        fault["fault"] = "lose_answer";
        break;
      case 2:
        fault["fault"] = "delay";
        fault["delayMs"] = 900;  // past the client's time-out, committed all the same
        break;
      case 3:
        fault["fault"] = "status";
        fault["status"] = 500 + static_cast<int>(rng() % 4);
        break;
      default:
        fault["fault"] = "status";
        fault["status"] = 401;
        fault["count"] = 1;
        break;
    }
    service.scriptFault(json::serialize(fault));
  }
}

struct ScenarioOutcome {
  bool ok = true;
  std::string detail;
};

ScenarioOutcome runScenario(service::testing::ServiceProcess& service, bool& serviceUp,
                            std::uint64_t seed, int index, Figures& figures) {
  std::mt19937_64 rng(seed * 1'000'003 + static_cast<std::uint64_t>(index));
  const std::string email = "user" + std::to_string(index) + "-" + std::to_string(seed) + "@x.test";
  service.addUser(email, password, {.timezone = zoneNearNoon()});
  testing::TempDir dir;

  std::vector<std::string> made;  // in the order made
  std::set<std::string> seen;
  const int lives = 2 + static_cast<int>(rng() % 4);
  for (int life = 0; life < lives; ++life) {
    // The service's side for this life: away, back, restarted, or faulty.
    const auto dice = rng() % 10;
    if (serviceUp && dice < 3) {
      service.stop();
      serviceUp = false;
    } else if (!serviceUp && dice < 7) {
      service.restart();
      serviceUp = true;
      ++figures.serviceRestarts;
    } else if (serviceUp && dice == 9) {
      service.restart();
      ++figures.serviceRestarts;
    }
    if (serviceUp) scriptFaults(service, rng);

    Child child = startChild({"--drive", dir.path().string(), service.baseUrl(), email,
                              std::to_string(rng()), std::to_string(2 + rng() % 7)});
    // Killed after a few lines and some milliseconds, or left to finish.
    const bool kill = rng() % 5 != 0;
    const bool closed = readChild(child, kill ? 1 + rng() % 8 : SIZE_MAX, kill ? 8000 : 30000);
    if (kill && !closed) usleep(static_cast<useconds_t>(rng() % 200'000));
    endChild(child, kill && !closed);
    if (kill && !closed) ++figures.kills;
    for (const auto& line : child.lines) {
      if (line.rfind("made ", 0) == 0) made.push_back(line.substr(5));
      if (line.rfind("seen ", 0) == 0) seen.insert(line.substr(5));
    }
  }

  if (!serviceUp) {
    service.restart();
    serviceUp = true;
    ++figures.serviceRestarts;
  }
  service.clearFaults();
  Child settling =
      startChild({"--settle", dir.path().string(), service.baseUrl(), email, "0", "0"});
  readChild(settling, SIZE_MAX, 60000);
  endChild(settling, false);
  std::set<std::string> told;
  std::string finalStatus;
  for (const auto& line : settling.lines) {
    if (line.rfind("seen ", 0) == 0) seen.insert(line.substr(5));
    if (line.rfind("refused ", 0) == 0) told.insert(line.substr(8));
    if (line.rfind("final ", 0) == 0) finalStatus = line.substr(6, line.find(' ', 6) - 6);
  }

  // The service records one verdict per punch id; a punch applied twice would need a second
  // id, which only the program's own retry of a refused punch may have.
  auto verdicts = verdictsOf(service.dbPath(), email);
  ScenarioOutcome outcome;
  auto fail = [&](const std::string& what) {
    outcome.ok = false;
    outcome.detail += what + "; ";
  };

  std::set<std::string> madeSet(made.begin(), made.end());
  for (const auto& [id, verdict] : verdicts) {
    const bool ours = madeSet.count(id) > 0;
    if (!ours) {
      // Only a refused punch recorded again may carry an id this program made itself.
      bool retry = false;
      for (const auto& m : made) retry = retry || idForRetryOf(m) == id;
      if (!retry) {
        ++figures.doubled;
        fail("a punch the user never made: " + id);
      }
    }
  }
  for (const auto& id : seen) {
    ++figures.seen;
    auto found = verdicts.find(id);
    if (found != verdicts.end() && found->second.result == "applied") {
      ++figures.stored;
    } else if (told.count(id) > 0) {
      ++figures.told;
      fail("refused and shown " + id +
           (found != verdicts.end() ? " (" + found->second.code + ")" : std::string()));
    } else {
      ++figures.lost;
      fail("lost " + id +
           (found != verdicts.end() ? " (" + found->second.result + " " + found->second.code + ")"
                                    : " (never arrived)"));
    }
  }

  // The day as the service holds it is the day the program shows.
  auto tokens = service.signIn(email, password);
  auto reply = service.request("GET", "/api/v1/time/today", "",
                               {{"authorization", "Bearer " + tokens.accessToken}});
  const std::string serviceStatus(json::parse(reply.body).at("status").as_string());
  if (serviceStatus != finalStatus) {
    ++figures.statusMismatches;
    fail("the service says " + serviceStatus + ", the program " + finalStatus);
  }
  return outcome;
}

int runCampaign(int scenarios, std::uint64_t seed, bool verbose) {
  Figures figures;
  service::testing::ServiceProcess service({.faults = true});
  bool serviceUp = true;
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < scenarios; ++i) {
    ScenarioOutcome outcome = runScenario(service, serviceUp, seed, i, figures);
    ++figures.scenarios;
    if (!outcome.ok || verbose)
      std::cout << "scenario " << seed << "/" << i << (outcome.ok ? " ok" : " FAILED: ")
                << outcome.detail << std::endl;
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began)
          .count();
  std::cout << "figures: scenarios " << figures.scenarios << ", kills " << figures.kills
            << ", service restarts " << figures.serviceRestarts << ", punches seen " << figures.seen
            << ", stored once " << figures.stored << ", refused and shown " << figures.told
            << ", lost " << figures.lost << ", doubled " << figures.doubled
            << ", status disagreements " << figures.statusMismatches << " (" << seconds << " s)"
            << std::endl;
  // A refused punch is at least not lost silently, but it was not stored either.
  return figures.lost == 0 && figures.told == 0 && figures.doubled == 0 &&
                 figures.statusMismatches == 0
             ? 0
             : 1;
}

}  // namespace
}  // namespace zelk::tracker

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 6 && (args[0] == "--drive" || args[0] == "--settle")) {
      zelk::tracker::DriverArgs driver{args[1], args[2], args[3], std::stoull(args[4]),
                                       std::stoi(args[5])};
      if (args[0] == "--settle") driver.steps = 0;
      return zelk::tracker::runDriver(driver);
    }
    int scenarios = 10;
    std::uint64_t seed = 1;
    bool verbose = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--scenarios" && i + 1 < args.size())
        scenarios = std::stoi(args[++i]);
      else if (args[i] == "--seed" && i + 1 < args.size())
        seed = std::stoull(args[++i]);
      else if (args[i] == "--verbose")
        verbose = true;
      else {
        std::cerr << "usage: zelk_fault_campaign --scenarios N [--seed S] [--verbose]\n";
        return 2;
      }
    }
    return zelk::tracker::runCampaign(scenarios, seed, verbose);
  } catch (const std::exception& failure) {
    std::cerr << "fault campaign: " << failure.what() << "\n";
    return 2;
  }
}
