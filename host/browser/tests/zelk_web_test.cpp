// zelk-web as a user starts it: the browser it opens is given an owner-only file, never the
// key, and a data folder that other users can open stops it with the reason.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; ZelkWeb copies the variables from it for the
// child.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;

// A file that cannot be opened reads as empty text.
std::string fileText(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A scratch folder with the pieces of a user's session: a runtime folder, a data folder, and
// a stand-in for xdg-open that notes the arguments it was started with.
class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zelk-web-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    root = pattern;
    // The data folder is not created here, so that a test can make it beforehand with permissions
    // of its own.
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all);
    fs::create_directories(root / "bin");
    // The script writes one argument per line to its own path plus ".args", which is the file
    // openedWith names. The temporary stream closes at the end of the statement, so the script is
    // complete before anything runs it.
    std::ofstream(root / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
  }
  ~Scratch() {
    // The overload with an error code keeps the destructor from throwing when the removal fails.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path runtime() const { return root / "run"; }
  fs::path data() const { return root / "data"; }
  fs::path openedWith() const { return root / "bin" / "xdg-open.args"; }

  fs::path root;
};

// zelk-web started with the scratch folders in its environment, its output read line by line.
class ZelkWeb {
 public:
  explicit ZelkWeb(const Scratch& scratch) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry(*e);
      // Leaves out what is set again below, so no name appears twice, and every ZELK_ setting of
      // the machine running the tests.
      if (!entry.starts_with("PATH=") && !entry.starts_with("XDG_RUNTIME_DIR=") &&
          !entry.starts_with("ZELK_"))
        env.push_back(entry);
    }
    const char* path = std::getenv("PATH");
    env.push_back("PATH=" + (scratch.root / "bin").string() + ":" +
                  (path ? path : "/usr/bin:/bin"));
    env.push_back("XDG_RUNTIME_DIR=" + scratch.runtime().string());
    env.push_back("ZELK_DATA_DIR=" + scratch.data().string());
    env.push_back("ZELK_SERVICE_URL=http://127.0.0.1:9");  // nothing listens: it stays offline
    std::vector<char*> envp;
    // These pointers lead into the strings of `env`, which must not change from here until the
    // spawn.
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Port 0 lets the system pick a free port; the test reads the real one from the first printed
    // line.
    std::string program = ZELK_WEB_PROGRAM, listen = "--listen", address = "127.0.0.1:0";
    char* argv[] = {program.data(), listen.data(), address.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
      throw std::runtime_error("cannot start zelk-web");
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its write ends; while it held them, reading would never reach the end of
    // the output.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~ZelkWeb() {
    // After end() the pid is -1, so a process already waited for is not signalled again.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  // The next line of its standard output; empty when none comes within a few seconds.
  std::string line() {
    // One limit of 20 seconds for the whole call, however many reads the line takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      // One read may bring several lines, so the rest stays in the buffer and is looked at before
      // the pipe.
      if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
        std::string text = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return text;
      }
      pollfd watch{out_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || poll(&watch, 1, static_cast<int>(left.count())) != 1) return {};
      char chunk[512];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Waits for its end (SIGTERM first when `stop`); gives the exit status and what it wrote
  // to standard error.
  std::pair<int, std::string> end(bool stop) {
    if (stop) kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // The process has been reaped and its number may be reused, so the destructor must not act on
    // it.
    pid_ = -1;
    std::string errors;
    char chunk[512];
    for (ssize_t n; (n = read(err_, chunk, sizeof chunk)) > 0;)
      errors.append(chunk, static_cast<std::size_t>(n));
    // Death by a signal is reported as 128 plus its number, as shells do: SIGKILL, 9, gives 137
    // and cannot pass for a normal exit with 0.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), errors};
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string buffer_;
};

// The head of the answer to a GET of `target`.
std::string headOf(std::uint16_t port, const std::string& target) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                   std::to_string(port) + "\r\nConnection: close\r\n\r\n"));
  std::string answer;
  boost::system::error_code ended;
  // Reads until the server closes, as "Connection: close" asks. That end arrives as an error, so
  // it is collected in `ended` instead of being thrown.
  asio::read(socket, asio::dynamic_buffer(answer), ended);
  return answer.substr(0, answer.find("\r\n\r\n"));
}

// Its status line.
std::string statusOf(std::uint16_t port, const std::string& target) {
  const std::string head = headOf(port, target);
  return head.substr(0, head.find("\r\n"));
}

TEST(ZelkWeb, TheBrowserIsGivenAnOwnerOnlyFileAndNeverTheKey) {
  Scratch scratch;
  ZelkWeb web(scratch);
  std::smatch printed, launcher;
  // Kept in named strings because the match results point into them.
  const std::string first = web.line(), second = web.line();
  ASSERT_TRUE(std::regex_match(first, printed,
                               std::regex(R"(open http://127\.0\.0\.1:(\d+)/\?k=([0-9a-f]{32}))")))
      << first;
  ASSERT_TRUE(std::regex_match(second, launcher, std::regex(R"(  or file://(/\S+))"))) << second;
  // The first group is the port, the second the key.
  const auto port = static_cast<std::uint16_t>(std::stoi(printed[1]));
  const fs::path file = launcher[1].str();
  EXPECT_EQ(file.parent_path(), scratch.runtime());

  // The browser is started as a separate process, so its note may come late; this waits up to 200
  // times 25 ms, or 5 seconds.
  for (int i = 0; i < 200 && !fs::exists(scratch.openedWith()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const std::string arguments = fileText(scratch.openedWith());
  EXPECT_EQ(arguments, "file://" + file.string() + "\n") << "the browser's whole command line";
  EXPECT_EQ(arguments.find(printed[2]), std::string::npos);

  EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);
  std::smatch inside;
  const std::string page = fileText(file);
  ASSERT_TRUE(std::regex_search(page, inside, std::regex(R"(/\?k=([0-9a-f]{32}))"))) << page;
  // The launcher file carries a key of its own, different from the printed one.
  EXPECT_NE(inside[1], printed[2]);
  EXPECT_EQ(statusOf(port, "/?k=" + inside[1].str()), "HTTP/1.1 200 OK");
  // The order matters: a printed key opens the page once, so the first request succeeds and the
  // same request repeated is refused.
  EXPECT_EQ(statusOf(port, "/?k=" + printed[2].str()), "HTTP/1.1 200 OK");
  EXPECT_EQ(statusOf(port, "/?k=" + printed[2].str()), "HTTP/1.1 403 Forbidden");

  const std::string own = std::to_string(port);
  // The closing line end proves that the list stops after the service. Since headOf cuts off the
  // last line end of the head, this header must not be the last one.
  EXPECT_NE(headOf(port, "/").find("connect-src 'self' ws://127.0.0.1:" + own +
                                   " ws://localhost:" + own + " http://127.0.0.1:9\r\n"),
            std::string::npos)
      << "the page may reach its socket and the service in use, nothing else";

  // SIGTERM has to lead to an orderly exit with status 0, during which the launcher file is
  // removed.
  auto [status, errors] = web.end(true);
  EXPECT_EQ(status, 0) << errors;
  EXPECT_FALSE(fs::exists(file)) << "the launcher goes when zelk-web does";
}

TEST(ZelkWeb, ADataFolderOtherUsersCanOpenStopsItWithTheReason) {
  Scratch scratch;
  fs::create_directories(scratch.data());
  // Open to everyone, with the sticky bit set, like /tmp.
  fs::permissions(scratch.data(), fs::perms(01777));
  ZelkWeb web(scratch);
  // No signal is sent: the program has to stop by itself.
  auto [status, errors] = web.end(false);
  EXPECT_EQ(status, 1);
  EXPECT_NE(errors.find("error while running Zelk: "), std::string::npos) << errors;
  EXPECT_NE(errors.find("choose a folder of your own"), std::string::npos) << errors;
  // The refusal has to come before the database is created in that folder.
  EXPECT_FALSE(fs::exists(scratch.data() / "local.db"));
}

}  // namespace
