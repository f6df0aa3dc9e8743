#include "service/testing/service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace zelk::service::testing {

namespace {

pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stdinFd = -1) {
  std::vector<char*> argv;
  std::string binary = ServiceProcess::binaryPath();
  argv.push_back(binary.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  else  // a command's report line is of no use to a test; its errors still reach stderr
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + binary);
  return pid;
}

std::uint16_t portOf(const std::string& url) {
  return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // As shells report it: death by SIGTERM, signal 15, gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::string ServiceProcess::binaryPath() {
  // The environment variable wins over the path compiled in through the macro of the same name.
  if (const char* path = std::getenv("ZELK_SERVICE_BINARY")) return path;
  return ZELK_SERVICE_BINARY;
}

int runServiceCommand(const std::vector<std::string>& args) {
  return waitFor(spawn(args, -1));
}

int runServiceCommand(const std::vector<std::string>& args, const std::string& input) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  // Written whole into the pipe's buffer before the command starts, so that a command that
  // ends without reading cannot leave the write to fail.
  const bool written =
      write(fds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fds[1]);
  if (!written) {
    close(fds[0]);
    throw std::runtime_error("cannot hand the command its input");
  }
  pid_t pid = -1;
  try {
    pid = spawn(args, -1, fds[0]);
  } catch (...) {
    close(fds[0]);
    throw;
  }
  close(fds[0]);
  return waitFor(pid);
}

ServiceProcess::ServiceProcess(ServiceOptions options) : options_(std::move(options)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelk-service-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder");
  dir_ = pattern;
  // A database path given by the caller lies outside dir_ and therefore outlives this object.
  dbPath_ = options_.dbPath.empty() ? dir_ + "/service.db" : options_.dbPath;
  try {
    // Port 0 lets the system choose a free port; launch learns it from the child's output.
    launch("127.0.0.1:0");
  } catch (...) {
    // No destructor runs for an object whose constructor threw, so the folder is removed here.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    throw;
  }
}

void ServiceProcess::restart() {
  stop();
  // stop() returns early while a status is kept; without this reset the next stop() would leave
  // the new child running.
  exitStatus_.reset();
  pid_ = -1;
  // The same port, so that clients keep their address; it was ours a moment ago.
  launch("127.0.0.1:" + std::to_string(port_));
}

void ServiceProcess::launch(const std::string& listen) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  std::vector<std::string> args{"serve",
                                "--listen",
                                listen,
                                "--db",
                                dbPath_,
                                "--access-ttl",
                                std::to_string(options_.accessTtlSeconds)};
  if (options_.faults) args.push_back("--faults");
  args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
  try {
    pid_ = spawn(args, fds[1]);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // With our copy of the write end open, a child that died early would never show as end of file,
  // and the loop below would wait out its deadline.
  close(fds[1]);
  stdoutFd_ = fds[0];
  if (options_.maxOpenFiles > 0) {
    // Sets the soft and hard limits of the child alone; this process keeps its own.
    const rlimit limit{static_cast<rlim_t>(options_.maxOpenFiles),
                       static_cast<rlim_t>(options_.maxOpenFiles)};
    if (prlimit(pid_, RLIMIT_NOFILE, &limit, nullptr) != 0) {
      stop();
      throw std::runtime_error("cannot limit the service's open files");
    }
  }

  // Wait for "listening on http://127.0.0.1:PORT".
  std::string seen;
  // One deadline covers the whole start: each poll gets only the time left, so output arriving in
  // small pieces cannot extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const std::string marker = "listening on ";
  for (;;) {
    auto at = seen.find(marker);
    auto eol = at == std::string::npos ? std::string::npos : seen.find('\n', at);
    // The newline must have arrived too, because a read may cut the line: "...:80" followed by
    // "80" would otherwise pass for port 80.
    if (eol != std::string::npos) {
      baseUrl_ = seen.substr(at + marker.size(), eol - at - marker.size());
      port_ = portOf(baseUrl_);
      const std::string dashboard = "dashboard on ";
      if (auto d = seen.find(dashboard); d != std::string::npos) {
        dashboardUrl_ =
            seen.substr(d + dashboard.size(), seen.find('\n', d) - d - dashboard.size());
        dashboardPort_ = portOf(dashboardUrl_);
      }
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{stdoutFd_, POLLIN, 0};
    char buffer[512];
    ssize_t n = left.count() > 0 && poll(&p, 1, static_cast<int>(left.count())) > 0
                    ? read(stdoutFd_, buffer, sizeof buffer)
                    : -1;
    // Covers a timeout or error (-1) and a child that closed its stdout (0). The child is reaped
    // before the throw.
    if (n <= 0) {
      stop();
      throw std::runtime_error("zelk-service did not start; it printed: " + seen);
    }
    seen.append(buffer, static_cast<std::size_t>(n));
  }
}

ServiceProcess::~ServiceProcess() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

int ServiceProcess::stop() {
  // Makes repeated calls harmless: a reaped pid may belong to another process by now and must not
  // be signalled again.
  if (exitStatus_) return *exitStatus_;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    exitStatus_ = waitFor(pid_);
  } else {
    exitStatus_ = -1;
  }
  // Closed only after the child has exited, so that what it prints while shutting down does not
  // hit a broken pipe.
  if (stdoutFd_ >= 0) close(stdoutFd_);
  stdoutFd_ = -1;
  return *exitStatus_;
}

// Works on the database file through a separate process rather than through the running server,
// and returns once that process has ended.
void ServiceProcess::addUser(const std::string& email, const std::string& password,
                             const UserOptions& user) {
  std::vector<std::string> args{
      "add-user",   "--db",        dbPath_,  "--email", email,           "--password", password,
      "--timezone", user.timezone, "--role", user.role, "--hash-limits", "min"};
  if (!user.name.empty()) {
    args.push_back("--name");
    args.push_back(user.name);
  }
  int status = runServiceCommand(args);
  if (status != 0)
    throw std::runtime_error("zelk-service add-user failed with status " + std::to_string(status));
}

}  // namespace zelk::service::testing
