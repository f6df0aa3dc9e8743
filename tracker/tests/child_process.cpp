/*
 * Runs the current test again in a second process of the same program and carries bytes back over
 * a pipe, once for Windows and once for POSIX. The constructor hands the argument and the number
 * of the pipe's write end over in two environment variables; in the child, childArgument and
 * reportToParent read them back. The parent closes its own write end after the start, since read
 * can see the end of the reports only when no write end is left open. The destructor ends the
 * child through kill before it closes the read end.
 */
#include "tracker/tests/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
extern char** environ;
#endif

namespace zelk::tracker::testing {
namespace {

constexpr const char* argumentVariable = "ZELK_TEST_CHILD";
constexpr const char* pipeVariable = "ZELK_TEST_CHILD_PIPE";  // the write end, as a number

// Names the running test exactly, so that for TEST(Crash, X) the child gets
// "--gtest_filter=Crash.X". Outside a test there is nothing to name, hence the throw.
std::string currentTestFilter() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) throw std::runtime_error("a child process needs a running test");
  return std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
}

}  // namespace

std::optional<std::string> childArgument() {
  // An empty value counts as none, so the argument must not be empty: a child given "" would take
  // itself for the parent.
  const char* argument = std::getenv(argumentVariable);
  if (argument == nullptr || *argument == '\0') return std::nullopt;
  return std::string(argument);
}

#ifdef _WIN32

struct ChildProcess::Os {
  HANDLE process = nullptr;
  HANDLE reports = nullptr;
};

bool reportToParent(const void* data, std::size_t size) {
  // Looked up on the first call and kept for the life of the process.
  static HANDLE pipe = [] {
    const char* value = std::getenv(pipeVariable);
    return value ? reinterpret_cast<HANDLE>(std::strtoull(value, nullptr, 10)) : nullptr;
  }();
  DWORD written = 0;
  return pipe != nullptr && WriteFile(pipe, data, static_cast<DWORD>(size), &written, nullptr) &&
         written == size;
}

ChildProcess::ChildProcess(const std::string& argument) : os_(std::make_unique<Os>()) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&os_->reports, &writeEnd, &inherit, 0))
    throw std::runtime_error("cannot make a pipe");
  // Both ends were made inheritable; the read end is taken out again, so that the parent alone
  // holds it.
  SetHandleInformation(os_->reports, HANDLE_FLAG_INHERIT, 0);

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::string filter = currentTestFilter();
  // The path is quoted because it may hold spaces. The filter is widened character by character,
  // which suits ASCII test names.
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" " + std::wstring(filter.begin(), filter.end());
  // The child inherits this environment; the variables are taken back at once, so that this
  // process never takes itself for a child.
  _putenv_s(argumentVariable, argument.c_str());
  // An inherited handle has the same value in the child, so its number is all the child needs.
  _putenv_s(pipeVariable, std::to_string(reinterpret_cast<std::uintptr_t>(writeEnd)).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = nullptr;  // the child's own test report is of no use here
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into the command line, so it gets a mutable buffer; TRUE lets the
  // child inherit the write end.
  const BOOL ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &started);
  _putenv_s(argumentVariable, "");
  _putenv_s(pipeVariable, "");
  CloseHandle(writeEnd);
  if (!ok) throw std::runtime_error("cannot start the child process");
  CloseHandle(started.hThread);
  os_->process = started.hProcess;
}

ChildProcess::~ChildProcess() {
  kill();
  CloseHandle(os_->reports);
}

bool ChildProcess::read(void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  // A pipe may give fewer bytes than asked: 8 bytes can come as 3 and then 5. On false, the first
  // part of the buffer may already be filled.
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(os_->reports, bytes, static_cast<DWORD>(size), &got, nullptr) || got == 0)
      return false;
    bytes += got;
    size -= got;
  }
  return true;
}

bool ChildProcess::kill() {
  if (os_->process == nullptr) return false;
  constexpr UINT killed = 0xdead;
  TerminateProcess(os_->process, killed);
  WaitForSingleObject(os_->process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(os_->process, &code);
  CloseHandle(os_->process);
  os_->process = nullptr;
  // A process that ended earlier keeps its own exit code, so this code shows that the kill ended
  // it.
  return code == killed;
}

#else

struct ChildProcess::Os {
  pid_t pid = -1;
  int reports = -1;
};

bool reportToParent(const void* data, std::size_t size) {
  static int pipe = [] {
    const char* value = std::getenv(pipeVariable);
    return value ? std::atoi(value) : -1;
  }();
  return pipe >= 0 && write(pipe, data, size) == static_cast<ssize_t>(size);
}

ChildProcess::ChildProcess(const std::string& argument) : os_(std::make_unique<Os>()) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  os_->reports = ends[0];
  // The child's copy of the write end, at a number of its own without close-on-exec.
  const int childEnd = fcntl(ends[1], F_DUPFD, 100);
  // Only the copy at 100 or above stays open, and it is closed once the child has started.
  close(ends[1]);

  std::vector<std::string> variables{std::string(argumentVariable) + "=" + argument,
                                     std::string(pipeVariable) + "=" + std::to_string(childEnd)};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    // The prefix also matches the pipe variable, so neither inherited value can stand beside the
    // new ones.
    if (!text.starts_with(argumentVariable)) variables.emplace_back(text);
  }
  // Points into the strings above, so it is built only after that list has stopped growing.
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = currentTestFilter();
  char* argv[] = {self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's own test report is of no use here.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // posix_spawn returns the error number itself, 0 for success.
  const int failed = posix_spawn(&os_->pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(childEnd);
  if (failed != 0) throw std::runtime_error("cannot start the child process");
}

ChildProcess::~ChildProcess() {
  kill();
  close(os_->reports);
}

bool ChildProcess::read(void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::read(os_->reports, bytes, size);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool ChildProcess::kill() {
  // Also keeps -1 from reaching ::kill, where it would mean every process this user may signal.
  if (os_->pid < 0) return false;
  ::kill(os_->pid, SIGKILL);
  int status = 0;
  waitpid(os_->pid, &status, 0);
  // Once waited for, the number may go to another process, so it is forgotten and a second call
  // gives false.
  os_->pid = -1;
  // A child that exited before the signal stays a zombie until waitpid, which then gives its own
  // exit status, and the result is false.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

#endif

}  // namespace zelk::tracker::testing
