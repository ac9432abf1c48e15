// ctest-label: component
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/inotify/InotifyWatchTree.h"
#include "support/TempHome.h"

namespace {

using FW::InotifyOutcome;
using FW::InotifyWatchTree;

// A real inotify instance over a temporary tree; the test reads the events
// itself and feeds them to the tree.
class FileWatchTreeTest : public ::testing::Test {
 protected:
  FileWatchTreeTest()
      : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), root(dir.Sub("root")), tree(fd) {
    std::filesystem::create_directories(root + "/a/b");
  }
  ~FileWatchTreeTest() override { close(fd); }

  // Every event queued so far, as the tree interprets them.
  std::vector<InotifyOutcome> Drain() {
    std::vector<InotifyOutcome> outcomes;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t length = read(fd, buffer, sizeof buffer);
      if (length <= 0) {
        return outcomes;
      }
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        outcomes.push_back(tree.Handle(*event));
      }
    }
  }

  static bool AnyChangeIn(const std::vector<InotifyOutcome>& outcomes, const std::string& folder) {
    for (const InotifyOutcome& outcome : outcomes) {
      if (outcome.changed && outcome.directory == folder) {
        return true;
      }
    }
    return false;
  }

  ZEVTest::TempDir dir;
  int fd;
  std::string root;
  InotifyWatchTree tree;
};

TEST_F(FileWatchTreeTest, EveryExistingFolderIsWatchedFromTheStart) {
  ASSERT_TRUE(tree.WatchRoot(root + "/"));
  EXPECT_TRUE(tree.IsWatched(root));
  EXPECT_TRUE(tree.IsWatched(root + "/a"));
  EXPECT_TRUE(tree.IsWatched(root + "/a/b"));
  EXPECT_EQ(3u, tree.WatchCount());
}

TEST_F(FileWatchTreeTest, FoldersMovedOutLoseTheirWatchesAndFoldersMovedInGainThem) {
  ASSERT_TRUE(tree.WatchRoot(root));
  std::filesystem::rename(root + "/a", dir.Sub("outside"));
  EXPECT_TRUE(AnyChangeIn(Drain(), root));
  EXPECT_FALSE(tree.IsWatched(root + "/a"));
  EXPECT_FALSE(tree.IsWatched(root + "/a/b"));
  EXPECT_EQ(1u, tree.WatchCount());

  // A change in the folder that left the tree is not reported.
  std::ofstream(dir.Sub("outside/b/file")) << "x";
  for (const InotifyOutcome& outcome : Drain()) {
    EXPECT_FALSE(outcome.changed) << outcome.directory;
  }

  std::filesystem::rename(dir.Sub("outside"), root + "/back");
  const std::vector<InotifyOutcome> movedIn = Drain();
  EXPECT_TRUE(AnyChangeIn(movedIn, root));
  EXPECT_TRUE(tree.IsWatched(root + "/back/b"));
  // What changed in them while they were unwatched is unknown: each folder
  // that came in with the move counts as changed.
  std::set<std::string> added;
  for (const InotifyOutcome& outcome : movedIn) {
    added.insert(outcome.added.begin(), outcome.added.end());
    EXPECT_FALSE(outcome.lost);
  }
  EXPECT_EQ((std::set<std::string>{root + "/back", root + "/back/b"}), added);
  std::ofstream(root + "/back/b/file2") << "x";
  EXPECT_TRUE(AnyChangeIn(Drain(), root + "/back/b"));
}

TEST_F(FileWatchTreeTest, ADeletedFolderDropsItsWatch) {
  ASSERT_TRUE(tree.WatchRoot(root));
  std::filesystem::remove_all(root + "/a");
  const std::vector<InotifyOutcome> outcomes = Drain();
  EXPECT_TRUE(AnyChangeIn(outcomes, root));
  EXPECT_EQ(1u, tree.WatchCount());
  // The watches that went with their folders are no loss.
  for (const InotifyOutcome& outcome : outcomes) {
    EXPECT_FALSE(outcome.lost) << outcome.directory;
  }
}

TEST_F(FileWatchTreeTest, AnOverflowCountsAsAChangeOfTheRootAndWatchesMissedFolders) {
  ASSERT_TRUE(tree.WatchRoot(root));
  // Folders made while events were lost: the overflow must find them.
  std::filesystem::create_directories(root + "/missed/deeper");
  inotify_event overflow{};
  overflow.wd = -1;
  overflow.mask = IN_Q_OVERFLOW;
  const InotifyOutcome outcome = tree.Handle(overflow);
  EXPECT_TRUE(outcome.changed);
  EXPECT_EQ(root, outcome.directory);
  EXPECT_FALSE(outcome.rootLost);
  EXPECT_TRUE(outcome.lost);
  EXPECT_TRUE(tree.IsWatched(root + "/missed/deeper"));
}

TEST_F(FileWatchTreeTest, LosingTheRootIsReported) {
  ASSERT_TRUE(tree.WatchRoot(root));
  std::filesystem::rename(root, dir.Sub("renamed"));
  bool lost = false;
  for (const InotifyOutcome& outcome : Drain()) {
    lost = lost || outcome.rootLost;
  }
  EXPECT_TRUE(lost);
}

TEST_F(FileWatchTreeTest, AMissingRootCannotBeWatched) {
  EXPECT_ANY_THROW(tree.WatchRoot(dir.Sub("missing")));
}

}  // namespace
