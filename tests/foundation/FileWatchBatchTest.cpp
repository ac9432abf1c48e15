/*
 * Checks how a batch gathers changed folders under one deadline, without sleeping: times are
 * passed in as offsets from t0. The first addition to an empty batch sets the deadline and later
 * ones join it. Taking the batch yields the deepest folder common to its changes and empties it
 * for the next one. After a lost change the batch names no single folders until it is taken.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/inotify/ChangeBatch.h"

namespace {

using FW::ChangeBatch;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(FileWatchBatchTest, CommonFolderOfTwoPaths) {
  struct Case {
    std::string a, b, common;
  };
  const std::vector<Case> cases = {
      {"/r/a/b", "/r/a/b", "/r/a/b"},
      {"/r/a/b", "/r/a/c", "/r/a"},
      {"/r/a", "/r/a/b/c", "/r/a"},
      {"/r/a/b/c", "/r/a", "/r/a"},
      {"/r/ab", "/r/ac", "/r"},  // a shared prefix inside a name is no folder
      {"/r/ab", "/r/a", "/r"},
      {"/r/a", "/r/ab", "/r"},
      {"/a", "/b", "/"},
      {"/", "/a", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.common, ChangeBatch::CommonFolder(c.a, c.b)) << c.a << " + " << c.b;
  }
}

TEST(FileWatchBatchTest, TheFirstChangeOpensABatchThatIsDueOneLatencyLater) {
  ChangeBatch batch(milliseconds(2000));
  const ChangeBatch::Clock::time_point t0 = ChangeBatch::Clock::now();
  EXPECT_EQ(-1, batch.PollTimeoutMs(t0));
  EXPECT_FALSE(batch.Due(t0));

  batch.Add("/r/a/b", t0);
  batch.Add("/r/a/c", t0 + milliseconds(1500));  // joins; does not push the deadline out
  EXPECT_TRUE(batch.Pending());
  // The full 2000 ms remain: had the change at 1500 moved the deadline, this would be 3500.
  EXPECT_EQ(2000, batch.PollTimeoutMs(t0));
  // Rounded up, so poll() never wakes before the batch is due.
  EXPECT_EQ(1, batch.PollTimeoutMs(t0 + milliseconds(1999) + microseconds(1)));
  EXPECT_FALSE(batch.Due(t0 + milliseconds(1999)));
  EXPECT_TRUE(batch.Due(t0 + milliseconds(2000)));
  // 500 ms overdue gives 0, not -500: poll() takes a negative timeout as no limit, which fits only
  // when no batch is pending.
  EXPECT_EQ(0, batch.PollTimeoutMs(t0 + milliseconds(2500)));

  EXPECT_EQ("/r/a", batch.Take());
  EXPECT_FALSE(batch.Pending());
  EXPECT_EQ(-1, batch.PollTimeoutMs(t0 + milliseconds(2500)));
}

TEST(FileWatchBatchTest, ABatchTellsEachChangedFolderUntilAChangeIsLost) {
  ChangeBatch batch(milliseconds(2000));
  const ChangeBatch::Clock::time_point t0 = ChangeBatch::Clock::now();
  batch.Add("/r/a/b", t0);
  batch.Add("/r/c", t0);
  // A repeat: the set below still holds two folders.
  batch.Add("/r/a/b", t0);
  EXPECT_FALSE(batch.Lost());
  EXPECT_EQ((std::set<std::string>{"/r/a/b", "/r/c"}), batch.Folders());
  EXPECT_EQ("/r", batch.Take());
  EXPECT_TRUE(batch.Folders().empty());

  // A loss opens a batch of its own and stays for the rest of it.
  batch.AddLost("/r", t0);
  EXPECT_TRUE(batch.Pending());
  batch.Add("/r/a", t0);
  EXPECT_TRUE(batch.Lost());
  EXPECT_TRUE(batch.Folders().empty());
  EXPECT_EQ("/r", batch.Take());
  EXPECT_FALSE(batch.Lost());
}

}  // namespace
