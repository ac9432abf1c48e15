// ctest-label: component
// The reconciliation of a watched workspace lists only the folders that may
// have changed since the last pass; a change no one reported waits for the
// next full walk, which finds it. A later process lists every folder but
// reads the rows only of those whose listing changed, while the databases
// are as the last pass left them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/LocalHierarchyFixture.h"
#include "support/WaitFor.h"

namespace {

class LocalReconcileWatchTest : public ZEVTest::LocalHierarchyFixture {
 protected:
  // One pass as a running agent makes it: the reconciliation, then the end
  // of the pass.
  ZEV::LocalFileHierarchy::ReconcileCounts WatchedPass(bool full = false) {
    Hierarchy().Update(nullptr, !full);
    Hierarchy().EndPass(true);
    return Hierarchy().LastReconcileCounts();
  }

  // Starts the watch and passes until one keeps every listing (the first
  // passes list what they wrote themselves).
  void WatchUntilSettled() {
    Hierarchy().AddFileChangeListener(&counter);
    // The watch tells of the root once it is in place.
    ASSERT_TRUE(ZEVTest::WaitFor([&] { return counter.calls > 0; }));
    for (int pass = 0; pass < 5; ++pass) {
      if (WatchedPass().listed == 0) {
        return;
      }
    }
    FAIL() << "every pass lists folders of an unchanged tree";
  }

  // Rewrites a file with the given content through a hard link outside the
  // workspace: the watch of the file's folder sees nothing of it.
  void WriteThroughLink(const std::string& link, const std::string& content) {
    const int fd = ::open(link.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << link;
    ASSERT_EQ(static_cast<ssize_t>(content.size()), ::write(fd, content.data(), content.size()));
    ::close(fd);
  }

  // The size the LWV row records, read through a connection of the test's own.
  std::uint64_t RecordedSize(const std::string& relative) {
    return LWVFile(LWVTree().at(relative)).GetFileSize();
  }

  // A new hierarchy on the same databases and disk, as a process started anew
  // makes it.
  void Restart() { hierarchy_.reset(); }

  // Rewrites the file with other bytes of another size, then puts its
  // modification time back as it was.
  void RewriteKeepingTime(const std::string& relative, const std::string& content) {
    struct stat before {};
    ASSERT_EQ(0, ::stat(Abs(relative).c_str(), &before));
    WriteFile(relative, content);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, Abs(relative).c_str(), times, 0));
  }

  ZEVTest::CountingListener counter;
};

TEST_F(LocalReconcileWatchTest, AnEditIsFoundByListingItsFolderAlone) {
  for (const char* folder : {"A", "B", "C", "C/D"}) {
    MakeFolder(folder);
    WriteFile(std::string(folder) + "/old.txt", "old");
  }
  WatchUntilSettled();
  const int reportsBefore = counter.calls;
  WriteFile("C/D/new.txt", "new");
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return counter.calls > reportsBefore; }));

  const auto counts = WatchedPass();
  EXPECT_EQ(1u, counts.listed);
  EXPECT_EQ(4u, counts.kept);  // the root, A, B and C
  EXPECT_EQ(1u, LWVPaths().count("C/D/new.txt"));

  // A full walk lists everything again.
  EXPECT_EQ(5u, WatchedPass(true).listed);
}

TEST_F(LocalReconcileWatchTest, AChangeTheWatchMissedIsFoundByTheNextFullWalk) {
  MakeFolder("A");
  MakeFolder("B");
  WriteFile("A/kept.txt", "old");
  WriteFile("B/other.txt", "other");
  const std::string link = dir_.Sub("outside-link");
  ASSERT_EQ(0, ::link(Abs("A/kept.txt").c_str(), link.c_str()));
  WatchUntilSettled();
  ASSERT_EQ(3u, RecordedSize("A/kept.txt"));

  WriteThroughLink(link, "rewritten unseen");
  // Nothing reported it and nothing about A's directory changed: the pass
  // keeps A's listing, and with it the old record.
  const auto counts = WatchedPass();
  EXPECT_EQ(0u, counts.listed);
  EXPECT_EQ(3u, RecordedSize("A/kept.txt"));

  // The full walk (asked for, or due on its timer) lists A and finds it.
  EXPECT_EQ(3u, WatchedPass(true).listed);
  EXPECT_EQ(16u, RecordedSize("A/kept.txt"));
}

TEST_F(LocalReconcileWatchTest, EveryFolderIsListedAfterAFailedPassOrWithoutAWatch) {
  MakeFolder("A");
  WriteFile("A/a.txt", "a");
  // Without a watch, every pass lists everything.
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(2u, WatchedPass().listed) << pass;
  }
  WatchUntilSettled();
  Hierarchy().Update(nullptr, true);
  Hierarchy().EndPass(false);
  EXPECT_EQ(2u, WatchedPass().listed);
  // A pass that never ended (it threw after the reconciliation) counts as failed.
  Hierarchy().Update(nullptr, true);
  EXPECT_EQ(2u, WatchedPass().listed);
  EXPECT_EQ(0u, WatchedPass().listed);
}

TEST_F(LocalReconcileWatchTest, ALaterProcessReadsTheRowsOfChangedListingsAlone) {
  for (const char* folder : {"A", "B", "C"}) {
    MakeFolder(folder);
    WriteFile(std::string(folder) + "/f.txt", "old");
  }
  // The first pass writes the rows; the second finds them as the disk is.
  WatchedPass();
  EXPECT_EQ(0u, WatchedPass().unchanged);

  Restart();
  WriteFile("B/f.txt", "edited, longer");
  RewriteKeepingTime("C/f.txt", "same time");
  auto counts = WatchedPass();
  EXPECT_EQ(4u, counts.listed);
  EXPECT_EQ(2u, counts.unchanged);  // the root and A
  EXPECT_EQ(14u, RecordedSize("B/f.txt"));
  EXPECT_EQ(9u, RecordedSize("C/f.txt"));

  // A failed pass hands nothing on.
  Restart();
  Hierarchy().Update(nullptr, true);
  Hierarchy().EndPass(false);
  Restart();
  EXPECT_EQ(0u, WatchedPass().unchanged);
  EXPECT_EQ(4u, WatchedPass().listed);

  // A row written since by another connection of this program: nothing is
  // taken over, and the row is read and put right from the disk.
  Restart();
  {
    ZEV::SQLiteSelectiveSyncLWVDatabase lwv(ZEVTest::W(lwvPath_));
    ZEV::FileInformation row = LWVFile(LWVTree().at("A/f.txt"));
    row.SetFileSize(1);
    lwv.UpdateFile(row);
  }
  counts = WatchedPass();
  EXPECT_EQ(0u, counts.unchanged);
  EXPECT_EQ(3u, RecordedSize("A/f.txt"));
}

}  // namespace
