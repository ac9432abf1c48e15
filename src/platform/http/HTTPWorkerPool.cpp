#include "platform/http/HTTPWorkerPool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ZEV {
namespace {

class WorkerThreads {
 public:
  void Post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mLock);
    mTasks.push_back(std::move(task));
    mWake.notify_one();
    // An idle thread counts until it has woken, so compare with the queue: a
    // task no idle thread will take gets a thread of its own while there is room.
    if (mTasks.size() > mIdle && mThreads < HTTPWorkerPool::kThreads) {
      ++mThreads;
      std::thread([this] { Run(); }).detach();
    }
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
      ++mIdle;
      const bool woken = mWake.wait_for(lock, HTTPWorkerPool::kIdleExit,
                                        [this] { return !mTasks.empty(); });
      --mIdle;
      if (!woken) {
        --mThreads;
        return;
      }
      std::function<void()> task = std::move(mTasks.front());
      mTasks.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mLock;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mTasks;  // guarded by mLock
  std::size_t mThreads = 0;                   // guarded by mLock
  std::size_t mIdle = 0;                      // guarded by mLock
};

}  // namespace

void HTTPWorkerPool::Post(std::function<void()> task) {
  // Never destroyed: a request may still end during static destruction, and the
  // detached threads use it until they end.
  static WorkerThreads* const threads = new WorkerThreads;
  threads->Post(std::move(task));
}

}  // namespace ZEV
