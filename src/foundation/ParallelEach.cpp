#include "foundation/ParallelEach.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/AutoPool.h"
#include "foundation/ThreadWaitNotice.h"

namespace ZEV {

void ParallelEach(std::size_t count, std::size_t workers,
                  const std::function<void(std::size_t)>& work) {
  workers = std::min(std::max<std::size_t>(workers, 1), count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      work(i);
    }
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::size_t failedIndex = count;
  std::exception_ptr failure;
  const auto run = [&] {
    for (;;) {
      if (failed.load()) {
        return;
      }
      const std::size_t i = next.fetch_add(1);
      if (i >= count) {
        return;
      }
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (i < failedIndex) {
          failedIndex = i;
          failure = std::current_exception();
        }
        failed.store(true);
      }
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  try {
    for (std::size_t t = 1; t < workers; ++t) {
      threads.emplace_back([&run] {
        AutoPool pool;
        run();
      });
    }
  } catch (...) {
    // No thread to be had: the ones made and this one do the work.
  }
  run();
  ThreadWaitNotice::Announce();
  for (std::thread& thread : threads) {
    thread.join();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace ZEV
