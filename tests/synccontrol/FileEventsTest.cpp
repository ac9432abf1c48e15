// ctest-label: component
// A controller whose context asks for real-time events watches the workspace (inotify): a
// change on disk requests a pass, which runs once the changes have been quiet.

#include <gtest/gtest.h>

#include <fstream>

#include "ControllerFixture.h"
#include "support/LogLines.h"

namespace ZEVTest {
namespace {

class FileEventsTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    controller_->Stop();
    controller_.reset();
    context_.reset(new TestSyncContext(local_, remote_, folderDelegate_, fileDelegate_, strategy_,
                                       120000, 600000, true));
    controller_.reset(new ZEV::SynchronizationController(context_, session_fake_, clock_));
    controller_->AddStatusListener(listener_);
    manager_->controller = controller_;
  }
};

TEST_F(FileEventsTest, ChangeOnDiskRequestsAPassOnceQuiet) {
  StartAndSettle();
  ASSERT_EQ(1, Passes());
  const std::int64_t changedAt = clock_->NowMilliseconds();
  const std::int64_t deadline = *clock_->Deadline();
  LogLines log;
  // The watcher settles in after a moment of its own: write until it reports.
  int polls = 0;
  // The watch wakes the thread, which holds the pass back and retests after a second.
  ASSERT_TRUE(WaitFor([&] {
    if (polls++ % 20 == 0) {
      std::ofstream(userFolder_ + "/new.txt") << "fresh " << polls;
    }
    const auto current = clock_->Deadline();
    return current && *current == changedAt + 1000;
  })) << "the change did not wake the thread; deadline was "
      << deadline << " now " << (clock_->Deadline() ? *clock_->Deadline() : -1) << " changed at "
      << changedAt << " passes " << Passes() << " log "
      << log.Containing("Files have changed").size();
  EXPECT_EQ(1, Passes());
  const int waits = clock_->Waits();
  clock_->Advance(2001);
  WaitUntilWaiting(waits);
  ASSERT_TRUE(WaitFor([&] { return Passes() == 2; }));
  // The pass saw the new file in the local view.
  std::vector<ZEV::FileInformation> files;
  local_->GetFiles(local_->GetTopLevelFolder(), files);
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(L"new.txt", files.front().GetFileName());
}

}  // namespace
}  // namespace ZEVTest
