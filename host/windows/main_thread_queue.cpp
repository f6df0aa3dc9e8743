/*
 * Tasks collect in a deque under a mutex, and a window message has the main thread take them all
 * and run them. The deque, mutex and window handle sit in one block that posters share. A null
 * handle there marks the queue as gone.
 */
#include "host/windows/main_thread_queue.h"

#include <stdexcept>

#include "host/windows/owned_window.h"

namespace zelk::host::windows {
namespace {

constexpr wchar_t className[] = L"com.ovk.zelk-tasks";
constexpr UINT runTasks = WM_APP + 7;

}  // namespace

MainThreadQueue::MainThreadQueue() : shared_(std::make_shared<Shared>()) {
  shared_->window = createOwnedWindow(shared_.get(), {.name = className}, {.parent = HWND_MESSAGE},
                                      "the task window");
}

MainThreadQueue::~MainThreadQueue() {
  HWND window = nullptr;
  {
    // Cleared under the lock that post() takes, so no post can use the handle once destruction
    // begins.
    std::lock_guard lock(shared_->mutex);
    window = shared_->window;
    shared_->window = nullptr;
    shared_->tasks.clear();
  }
  if (window) DestroyWindow(window);
}

void MainThreadQueue::post(const std::shared_ptr<Shared>& shared, Task task) {
  std::lock_guard lock(shared->mutex);
  if (!shared->window) return;
  // Three posts in a row send one message, as its batch takes all three.
  const bool wake = shared->tasks.empty();
  shared->tasks.push_back(std::move(task));
  if (wake) PostMessageW(shared->window, runTasks, 0, 0);
}

void MainThreadQueue::post(Task task) {
  post(shared_, std::move(task));
}

std::function<void(MainThreadQueue::Task)> MainThreadQueue::poster() {
  return [shared = shared_](Task task) { post(shared, std::move(task)); };
}

LRESULT MainThreadQueue::Shared::onMessage(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  if (message != runTasks) return DefWindowProcW(window, message, wParam, lParam);
  // One batch at a time; a task may post more, which wake the window again.
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex);
    // Run outside the lock, since a task that posts would lock the same mutex again.
    batch.swap(tasks);
  }
  for (Task& task : batch) task();
  return 0;
}

}  // namespace zelk::host::windows
