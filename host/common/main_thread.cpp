#include "host/common/main_thread.h"

#include <boost/asio/post.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelk::host {

// The one way from other threads into the engine; this small lock is the only one, and
// everything behind it runs on the engine thread alone.
struct MainThread::Door {
  std::mutex mutex;
  bool open = true;
  boost::asio::any_io_executor engine;
  int workers = 0;
  std::condition_variable workersDone;
};

namespace {
// Launch at login touches a file or a registry value; a worker that takes longer than this
// is left behind rather than holding up the quit.
constexpr std::chrono::seconds workerWaitAtEnd{5};
}  // namespace

MainThread::MainThread(boost::asio::any_io_executor engine, PostToMain postToMain,
                       std::chrono::milliseconds timeLimit)
    : engine_(engine),
      postToMain_(std::move(postToMain)),
      timeLimit_(timeLimit),
      door_(std::make_shared<Door>()) {
  door_->engine = engine_;
}

MainThread::~MainThread() {
  std::unique_lock lock(door_->mutex);
  door_->open = false;
  door_->workersDone.wait_for(lock, workerWaitAtEnd, [this] { return door_->workers == 0; });
}

void MainThread::startWorker(const std::shared_ptr<Door>& door, std::function<void()> work) {
  {
    std::lock_guard lock(door->mutex);
    ++door->workers;
  }
  std::thread([door, work = std::move(work)] {
    work();
    std::lock_guard lock(door->mutex);
    --door->workers;
    door->workersDone.notify_all();
  }).detach();
}

void MainThread::toEngine(std::function<void()> task) const {
  toEngine(door_, std::move(task));
}

void MainThread::toEngine(const std::shared_ptr<Door>& door, std::function<void()> task) {
  std::lock_guard lock(door->mutex);
  if (!door->open) return;
  boost::asio::post(door->engine, [door, task = std::move(task)] {
    {
      std::lock_guard lock(door->mutex);
      if (!door->open) return;
    }
    task();
  });
}

std::string MainThread::unansweredText() const {
  const auto ms = timeLimit_.count();
  const std::string limit =
      ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "the host did not answer within " + limit;
}

}  // namespace zelk::host
