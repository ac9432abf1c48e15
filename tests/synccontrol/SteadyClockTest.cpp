// ctest-label: component
// The real clock of the synchronisation thread: a wait counted from a reading is never short,
// so that a change reported to a waiting thread gets its pass at the retest that follows the
// quiet period, not a retest later. These tests take real time (a few seconds), not guessed
// time: they count waits and compare readings.

#include <gtest/gtest.h>

#include <atomic>

#include "ControllerFixture.h"
#include "synccontrol/SteadySynchronizationClock.h"

namespace ZEVTest {
namespace {

// The steady clock, with its waits counted.
class CountingSteadyClock : public ZEV::SteadySynchronizationClock {
 public:
  bool WaitUntil(std::condition_variable_any& condition, std::unique_lock<std::mutex>& lock,
                 std::int64_t deadline, const std::function<bool()>& woken) override {
    ++waits;
    waiting = true;
    const bool result =
        ZEV::SteadySynchronizationClock::WaitUntil(condition, lock, deadline, woken);
    waiting = false;
    return result;
  }
  std::atomic<int> waits{0};
  std::atomic<bool> waiting{false};
};

TEST(SteadyClockTest, AWaitFromAReadingEndsPastItsLength) {
  ZEV::SteadySynchronizationClock clock;
  std::mutex mutex;
  std::condition_variable_any condition;
  std::unique_lock<std::mutex> lock(mutex);
  // Short waits, many times over, so that readings fall at every point of a millisecond.
  for (const std::int64_t length : {0, 1, 2, 7}) {
    for (int round = 0; round < 40; ++round) {
      const std::int64_t start = clock.NowMilliseconds();
      ASSERT_FALSE(clock.WaitUntil(condition, lock, start + length, [] { return false; }));
      const std::int64_t end = clock.NowMilliseconds();
      EXPECT_GT(end, start + length) << "length " << length << " round " << round;
    }
  }
}

class SteadyClockControllerTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    controller_->Stop();
    controller_.reset(new ZEV::SynchronizationController(context_, session_fake_, steady_));
    controller_->AddStatusListener(listener_);
    manager_->controller = controller_;
  }
  // Until the thread waits between passes (after `waitsBefore` earlier waits).
  bool Waiting(int waitsBefore) { return steady_->waiting && steady_->waits > waitsBefore; }

  boost::shared_ptr<CountingSteadyClock> steady_{new CountingSteadyClock};
};

TEST_F(SteadyClockControllerTest, ChangeToAWaitingThreadPassesAtTheSecondRetest) {
  controller_->Start();
  ASSERT_TRUE(WaitFor([&] { return Passes() == 1 && Waiting(0); }));
  for (int change = 0; change < 2; ++change) {
    SCOPED_TRACE(change);
    const int passes = Passes();
    const int waits = steady_->waits;
    controller_->FilesChanged();
    ASSERT_TRUE(WaitFor([&] { return Passes() == passes + 1 && Waiting(waits + 2); }));
    // The wake-up holds the pass back, so does the retest a second on; the one after, two
    // seconds after the change, runs it and the thread waits again. (A wake-up held up for
    // over a second by a loaded machine leaves one retest out; a retest more is the fault.)
    EXPECT_LE(steady_->waits.load(), waits + 3);
  }
}

}  // namespace
}  // namespace ZEVTest
