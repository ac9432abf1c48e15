#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ParallelEach.h"

namespace {

TEST(ParallelEachTest, EveryItemRunsOnceOnAtMostTheWorkersThreads) {
  struct Case {
    std::size_t count;
    std::size_t workers;
  };
  for (const Case& row : {Case{0, 4}, Case{1, 4}, Case{7, 1}, Case{200, 3}, Case{5, 16}}) {
    SCOPED_TRACE(testing::Message() << row.count << " items, " << row.workers << " workers");
    std::vector<std::atomic<int>> runs(row.count);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<std::size_t> order;
    ZEV::ParallelEach(row.count, row.workers, [&](std::size_t i) {
      ++runs[i];
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
      order.push_back(i);
    });
    for (std::size_t i = 0; i < row.count; ++i) {
      EXPECT_EQ(runs[i].load(), 1) << "item " << i;
    }
    EXPECT_LE(threads.size(), row.workers);
    if (row.workers == 1 || row.count <= 1) {
      // Nothing to share: the calling thread does it all, in order.
      EXPECT_TRUE(threads.empty() ||
                  (threads.size() == 1 && threads.count(std::this_thread::get_id()) == 1));
      for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i], i);
      }
    }
  }
}

// Four items that each wait until all four have started finish only when they overlap.
TEST(ParallelEachTest, ItemsRunAtTheSameTimeUpToTheWorkers) {
  std::mutex mutex;
  std::condition_variable allStarted;
  int started = 0;
  std::atomic<int> metTheOthers{0};
  ZEV::ParallelEach(4, 4, [&](std::size_t) {
    std::unique_lock<std::mutex> lock(mutex);
    ++started;
    allStarted.notify_all();
    // The bound only keeps a broken build from hanging; the items meet at once when it works.
    if (allStarted.wait_for(lock, std::chrono::seconds(60), [&] { return started == 4; })) {
      ++metTheOthers;
    }
  });
  EXPECT_EQ(metTheOthers.load(), 4);
}

TEST(ParallelEachTest, AFailureStopsFurtherItemsAndTheLowestFailureIsRethrown) {
  for (const std::size_t workers : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    constexpr std::size_t kCount = 1000;
    std::vector<std::atomic<int>> runs(kCount);
    std::string caught;
    try {
      ZEV::ParallelEach(kCount, workers, [&](std::size_t i) {
        ++runs[i];
        if (i == 5 || i == 6) {
          throw std::runtime_error("item " + std::to_string(i));
        }
      });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    EXPECT_EQ(caught, "item 5");
    for (std::size_t i = 0; i <= 5; ++i) {
      EXPECT_EQ(runs[i].load(), 1) << "item " << i;
    }
    // Each thread takes at most one more item after the failure, and one it held before.
    for (std::size_t i = 6 + 2 * workers; i < kCount; ++i) {
      ASSERT_EQ(runs[i].load(), 0) << "item " << i;
    }
  }
}

}  // namespace
