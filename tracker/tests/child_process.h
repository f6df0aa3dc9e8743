#pragma once
// A second run of this test program, started so that it can be killed: it runs only the
// current test, which finds its argument with childArgument() and reports to the parent over
// a pipe. The same on Linux and Windows (where there is no fork).
//
//   TEST(Crash, X) {
//     if (auto file = childArgument()) runUntilKilled(*file);  // in the child; never returns
//     ChildProcess child(path);
//     child.read(&report, sizeof report);
//     child.kill();
//   }

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace zelk::tracker::testing {

// In a child: the argument its parent gave, else none.
std::optional<std::string> childArgument();
// In a child: sends bytes to the parent; false when the parent has gone.
bool reportToParent(const void* data, std::size_t size);

class ChildProcess {
 public:
  // Starts this program again for the current test; throws std::runtime_error when it cannot.
  explicit ChildProcess(const std::string& argument);
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads exactly `size` bytes of the child's reports; false at their end.
  bool read(void* data, std::size_t size);
  // Kills the child at once (no clean-up of any kind runs in it) and waits for it; true when
  // it was still running, false when it had ended by itself.
  bool kill();

 private:
  struct Os;
  std::unique_ptr<Os> os_;
};

}  // namespace zelk::tracker::testing
