#pragma once

// "Post to main" for the engine: tasks queued from any thread as messages to a hidden
// message-only window of the main thread, run there in order by its message loop. Tasks
// still queued when the window goes are dropped.

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zelk::host::windows {

class MainThreadQueue {
 public:
  using Task = std::function<void()>;

  // On the main thread. Throws std::runtime_error when the window cannot be made.
  MainThreadQueue();
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // From any thread; never waits for the main thread.
  void post(Task task);
  // The posting function, valid for as long as anyone holds it (it drops tasks after the
  // queue is gone).
  std::function<void(Task)> poster();

 private:
  struct Shared {
    std::mutex mutex;
    HWND window = nullptr;
    std::deque<Task> tasks;
    LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  };
  static void post(const std::shared_ptr<Shared>& shared, Task task);

  std::shared_ptr<Shared> shared_;
};

}  // namespace zelk::host::windows
