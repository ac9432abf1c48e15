/*
 * Checks locks that are found by name, so that separate ZEVSyncMutex objects of one name exclude
 * each other across threads. ZEVMutexAutoLock holds such a mutex for a scope, with a time-out
 * where 0 tries once and -1 waits without limit, and MutexKeeper maps a name to its shared lock.
 * The holding thread may take the lock again, so contention has to come from elsewhere:
 * OnOtherThread makes single attempts, and HeldByAnotherThread keeps the lock taken on a second
 * thread during a test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/NamedLock.h"
#include "foundation/NamedLockKeeper.h"
#include "support/WaitFor.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each test uses names of its own: the registry lives for the whole process.
std::wstring UniqueName(const char* test) {
  static std::atomic<int> counter{0};
  // The counter also keeps names apart when one test is repeated in the same process. The text is
  // widened byte by byte, which suits plain ASCII.
  return L"NamedLockTest-" + std::wstring(test, test + std::strlen(test)) + L"-" +
         std::to_wstring(counter++);
}

// Runs `attempt` on a fresh thread and returns its result.
template <typename F>
auto OnOtherThread(F attempt) {
  // The async policy is needed: with the default one, get() could run the attempt on the calling
  // thread, which may already own the lock and would be let in again.
  return std::async(std::launch::async, attempt).get();
}

TEST(NamedLockTest, OneThreadRecursesAndTheLockFreesAfterTheOuterScope) {
  const std::wstring name = UniqueName("recursion");
  ZEV::ZEVSyncMutex mutex(name.c_str());
  // Gives the lock back after a successful attempt, so the probe leaves the state as it found it.
  auto otherCanTake = [&] {
    return OnOtherThread([&] {
      ZEV::ZEVSyncMutex other(name.c_str());
      const bool got = other.AcquireLock(0);
      if (got) {
        other.ReleaseLock();
      }
      return got;
    });
  };
  {
    ZEV::ZEVMutexAutoLock outer(mutex, -1);
    {
      ZEV::ZEVMutexAutoLock inner(mutex, -1);  // would deadlock if not recursive
      EXPECT_TRUE(inner.OwnsLock());
      EXPECT_TRUE(mutex.HasLock());
    }
    // The inner scope gave back one of two holds, so other threads are still kept out.
    EXPECT_TRUE(mutex.HasLock());
    EXPECT_FALSE(otherCanTake());
  }
  EXPECT_FALSE(mutex.HasLock());
  EXPECT_TRUE(otherCanTake());
}

class HeldByAnotherThread : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = UniqueName("held");
    holder_ = std::thread([this] {
      ZEV::ZEVSyncMutex mutex(name_.c_str());
      ZEV::ZEVMutexAutoLock hold(mutex, -1);
      held_.set_value();
      release_.get_future().wait();
    });
    // Waits until the holder has the lock, so the test body starts with it taken.
    held_.get_future().wait();
  }
  void TearDown() override {
    // The release must come before the join, as the holder sleeps until then. A test that has
    // released already is fine.
    Release();
    holder_.join();
  }
  void Release() {
    // A promise takes its value once and throws on a second set_value. The flag lets a test
    // release early and TearDown call this again.
    if (!released_) {
      released_ = true;
      release_.set_value();
    }
  }

  std::wstring name_;
  std::thread holder_;
  std::promise<void> held_;
  std::promise<void> release_;
  bool released_ = false;
};

TEST_F(HeldByAnotherThread, ZeroTimeoutTriesOnce) {
  ZEV::ZEVSyncMutex mutex(name_.c_str());
  const auto start = Clock::now();
  EXPECT_FALSE(mutex.AcquireLock(0));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(mutex.HasLock());
}

TEST_F(HeldByAnotherThread, HalfASecondTimeoutWaitsHalfASecond) {
  // 500 ms is 0.5 s, not 0 s: the fraction of a second counts.
  ZEV::ZEVSyncMutex mutex(name_.c_str());
  const auto start = Clock::now();
  EXPECT_FALSE(mutex.AcquireLock(500));
  const auto waited = Clock::now() - start;
  // Allows the wait to measure up to 50 ms short; a time-out rounded down to whole seconds would
  // give about 0 ms.
  EXPECT_GE(waited, std::chrono::milliseconds(450));
  EXPECT_LT(waited, std::chrono::seconds(5));
  // The scope object reports a time-out through OwnsLock(). It must not release on destruction
  // what it did not get.
  ZEV::ZEVMutexAutoLock scoped(mutex, 100);
  EXPECT_FALSE(scoped.OwnsLock());
  EXPECT_FALSE(mutex.HasLock());
}

TEST_F(HeldByAnotherThread, InfiniteTimeoutWaitsForTheRelease) {
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    ZEV::ZEVSyncMutex mutex(name_.c_str());
    ZEV::ZEVMutexAutoLock hold(mutex, -1);
    acquired = true;
  });
  const auto lock = ZEV::MutexKeeper::SharedMutexKeeper().NamedMutex(name_);
  // A thread that has not started yet would also leave acquired false. The check below means
  // something only once the waiter is counted as waiting.
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return lock->Waiters() == 1; }));
  EXPECT_FALSE(acquired.load());
  Release();
  waiter.join();
  EXPECT_TRUE(acquired.load());
}

TEST_F(HeldByAnotherThread, ReleaseByANonHolderDoesNothing) {
  ZEV::ZEVSyncMutex mutex(name_.c_str());
  mutex.ReleaseLock();
  EXPECT_FALSE(mutex.HasLock());
  EXPECT_FALSE(mutex.AcquireLock(0));  // still held by the holder thread
}

TEST(NamedLockTest, DestroyingAHolderFreesTheLock) {
  const std::wstring name = UniqueName("destroy");
  {
    ZEV::ZEVSyncMutex mutex(name.c_str());
    ASSERT_TRUE(mutex.AcquireLock(-1));
    // Two holds and no release: the destructor has to give back both, or one would remain and shut
    // out the other thread.
    ASSERT_TRUE(mutex.AcquireLock(-1));
  }
  EXPECT_TRUE(OnOtherThread([&] {
    ZEV::ZEVSyncMutex other(name.c_str());
    return other.AcquireLock(0);
  }));
}

TEST(NamedLockTest, AFreshObjectReleasesNothing) {
  ZEV::ZEVSyncMutex mutex(UniqueName("fresh").c_str());
  mutex.ReleaseLock();
  EXPECT_FALSE(mutex.HasLock());
  EXPECT_TRUE(mutex.AcquireLock(0));
  mutex.ReleaseLock();
  // One hold and two releases: the second has nothing to give back and is ignored.
  mutex.ReleaseLock();
  EXPECT_FALSE(mutex.HasLock());
}

TEST(NamedLockTest, OnlyTheSameNameExcludes) {
  const std::wstring name = UniqueName("same");
  ZEV::ZEVSyncMutex mutex(name.c_str());
  ZEV::ZEVMutexAutoLock hold(mutex, -1);
  EXPECT_FALSE(OnOtherThread([&] { return ZEV::ZEVSyncMutex(name.c_str()).AcquireLock(0); }));
  const std::wstring otherName = UniqueName("other");
  EXPECT_TRUE(OnOtherThread([&] {
    ZEV::ZEVSyncMutex other(otherName.c_str());
    return other.AcquireLock(0);
  }));
}

TEST(NamedLockTest, ObjectsMadeAtOnceOnManyThreadsShareOneLock) {
  // Every thread makes its own object for a new name at the same moment;
  // a registry race would hand out two locks and lose increments.
  const std::wstring name = UniqueName("race");
  constexpr int kThreads = 16;
  constexpr int kRounds = 200;
  std::atomic<bool> go{false};
  // A plain long on purpose, guarded by nothing but the named lock under test.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Holds the threads back so that they build their objects as close together as possible.
      while (!go.load()) {
        std::this_thread::yield();
      }
      ZEV::ZEVSyncMutex mutex(name.c_str());
      for (int i = 0; i < kRounds; ++i) {
        ZEV::ZEVMutexAutoLock hold(mutex, -1);
        // Yielding between read and write widens the window: if two threads both saw 5, both would
        // store 6 and one increment would be lost. With one shared lock the sum is 16 * 200 =
        // 3200.
        const long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
      }
    });
  }
  go = true;
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(kThreads * kRounds, counter);
}

TEST(NamedLockTest, TheRegistryKeepsTheFirstLockOfAName) {
  ZEV::MutexKeeper& keeper = ZEV::MutexKeeper::SharedMutexKeeper();
  const std::wstring name = UniqueName("keeper");
  // Looking a name up does not add it.
  EXPECT_EQ(nullptr, keeper.NamedMutex(name));
  auto first = std::make_shared<ZEV::RecursiveTimedLock>();
  auto second = std::make_shared<ZEV::RecursiveTimedLock>();
  EXPECT_TRUE(keeper.KeepNamed(name, first));
  // Keeping the same lock again counts as success; a different lock for a taken name is refused,
  // and the first one stays.
  EXPECT_TRUE(keeper.KeepNamed(name, first));
  EXPECT_FALSE(keeper.KeepNamed(name, second));
  EXPECT_EQ(first, keeper.NamedMutex(name));
  EXPECT_EQ(first, keeper.FindOrAdd(name));
  EXPECT_EQ(&ZEV::MutexKeeper::SharedMutexKeeper(), &keeper);
}

}  // namespace
