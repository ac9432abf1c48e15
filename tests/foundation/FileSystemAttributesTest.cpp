// ctest-label: component
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "FileSystemTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemAttributes.h"
#include "foundation/FileSystemQueries.h"
#include "support/TempHome.h"

namespace {

using FSTest::W;
using FSTest::WriteFile;

TEST(FileSystemAttributesTest, ReadOnlyRoundTrips) {
  ZEVTest::TempDir dir;
  WriteFile(dir.Sub("f"), "x");
  std::filesystem::create_directory(dir.Sub("d"));
  WriteFile(dir.Sub("d/inner"), "x");
  ::chmod(dir.Sub("f").c_str(), 0664);

  // One call and its expected outcome: the argument, the returned state before the call, and the
  // mode afterwards. Each step starts from the mode the step before it left, so the order of the
  // rows matters.
  struct Step {
    bool lock;
    bool previous;
    mode_t mode;
  };
  // Locking clears every write bit; unlocking gives back the owner's only.
  const std::vector<Step> fileSteps = {
      {true, false, 0444}, {true, true, 0444}, {false, true, 0644}, {false, false, 0644}};
  // Starting from 0664, locking returns false and leaves 0444; unlocking returns true and leaves
  // 0644, so the group's write bit is not restored. Repeating a call changes nothing but still
  // reports the current state.
  for (const auto& step : fileSteps) {
    EXPECT_EQ(step.previous, ZEVFS::LockUnlockFile(W(dir.Sub("f")), step.lock));
    EXPECT_EQ(step.mode, FSTest::ModeOf(dir.Sub("f")));
  }
  ::chmod(dir.Sub("d").c_str(), 0755);
  // The execute bits must survive locking: without them the folder could not be searched and its
  // contents would be out of reach.
  const std::vector<Step> folderSteps = {
      {true, false, 0555}, {true, true, 0555}, {false, true, 0755}, {false, false, 0755}};
  for (const auto& step : folderSteps) {
    EXPECT_EQ(step.previous, ZEVFS::LockUnlockFolder(W(dir.Sub("d")), step.lock));
    EXPECT_EQ(step.mode, FSTest::ModeOf(dir.Sub("d")));
    EXPECT_TRUE(FSTest::IsWritableByOwner(dir.Sub("d/inner")));  // contents untouched
  }
  ZEVFS::SetFilesysFileReadOnlyState(W(dir.Sub("f")), true);
  EXPECT_FALSE(FSTest::IsWritableByOwner(dir.Sub("f")));
  ZEVFS::SetFilesysFolderReadOnlyState(W(dir.Sub("d")), true);
  EXPECT_FALSE(FSTest::IsWritableByOwner(dir.Sub("d")));
  // A missing file reports "was not locked" instead of throwing, so the result alone does not
  // prove that anything was locked.
  EXPECT_FALSE(ZEVFS::LockUnlockFile(W(dir.Sub("missing")), true));
}

TEST(FileSystemAttributesTest, LinksAreNeverLockedThroughTheirTarget) {
  ZEVTest::TempDir dir;
  WriteFile(dir.Sub("target"), "x");
  ::chmod(dir.Sub("target").c_str(), 0644);
  std::filesystem::create_symlink(dir.Sub("target"), dir.Sub("link"));
  // False also means "was not locked before", so the mode of the target below is the real proof
  // that the link was not followed.
  EXPECT_FALSE(ZEVFS::LockUnlockFile(W(dir.Sub("link")), true));
  EXPECT_EQ(0644u, FSTest::ModeOf(dir.Sub("target")));
}

TEST(FileSystemAttributesTest, UnlockDownwardsReachesEveryItem) {
  ZEVTest::TempDir dir;
  const std::string root = dir.Sub("tree");
  std::filesystem::create_directories(root + "/a/b");
  WriteFile(root + "/a/b/f", "x");
  WriteFile(dir.Sub("outside"), "x");
  ::chmod(dir.Sub("outside").c_str(), 0444);
  // Places a link to a locked file outside the tree in the path of the walk; following it would
  // unlock something the caller never named.
  std::filesystem::create_symlink(dir.Sub("outside"), root + "/a/link");
  for (const std::string& item : {root + "/a/b/f", root + "/a/b", root + "/a", root}) {
    ::chmod(item.c_str(), (item == root + "/a/b/f") ? 0444 : 0555);
  }
  // Locked folders at every level have to be opened as well as the file in the deepest one.
  ZEVFS::UnlockDownwards(W(root));
  for (const std::string& item : {root, root + "/a", root + "/a/b", root + "/a/b/f"}) {
    EXPECT_TRUE(FSTest::IsWritableByOwner(item)) << item;
  }
  EXPECT_EQ(0444u, FSTest::ModeOf(dir.Sub("outside")));
}

TEST(FileSystemAttributesTest, ALockedFileStopsAnUnprivilegedWriterUntilUnlocked) {
  ZEVTest::TempDir dir;
  const std::string file = dir.Sub("f");
  WriteFile(file, "x");
  // Changing a mode requires ownership, so the tree is handed over before the child process runs.
  FSTest::ChownTree(dir.Path(), FSTest::kNobody);
  // The write bits do not stop root, for whom access with W_OK would succeed on the locked file.
  // The result is true only if access was refused while locked and granted after unlocking; either
  // half alone could pass with a function that does nothing.
  EXPECT_TRUE(FSTest::RunInChild(
      [&] {
        ZEVFS::SetFilesysFileReadOnlyState(W(file), true);
        const bool refused = ::access(file.c_str(), W_OK) != 0;
        ZEVFS::SetFilesysFileReadOnlyState(W(file), false);
        return refused && ::access(file.c_str(), W_OK) == 0;
      },
      true));
}

TEST(FileSystemAttributesTest, TimestampsAndStatistics) {
  ZEVTest::TempDir dir;
  WriteFile(dir.Sub("f"), "12345");
  // Taken after the file was written, so the birth time can lie slightly earlier; the check
  // further down allows five seconds for that.
  const unsigned long long before = static_cast<unsigned long long>(std::time(nullptr));
  ZEVFS::SetFileTimestamp(W(dir.Sub("f")), 100, 1234567890);
  ZEVFS::FileSystemObjectStatistics statistics;
  ZEVFS::GetFileStatistics(W(dir.Sub("f")), statistics);
  EXPECT_EQ(L"f", statistics.name);
  EXPECT_FALSE(statistics.isDirectory);
  EXPECT_EQ(5u, statistics.size);
  EXPECT_EQ(1234567890u, statistics.modificationTime);
  // The creation time cannot be set: the birth time (or, without one, the
  // modification time) is what reads back, and callers record that.
  EXPECT_NE(100u, statistics.creationTime);
  // The slack is added on the left instead of being subtracted from before, and accepts a file
  // born up to five seconds before that reading.
  EXPECT_TRUE(statistics.creationTime == 1234567890u || statistics.creationTime + 5 >= before);

  ZEVFS::SetFilesysFileReadOnlyState(W(dir.Sub("f")), true);
  // The file is locked here: its owner may still set explicit times, as this does not need write
  // permission.
  ZEVFS::SetFileTimestamp(W(dir.Sub("f")), 0, 42);
  ZEVFS::GetFileStatistics(W(dir.Sub("f")), statistics);
  EXPECT_EQ(42u, statistics.modificationTime);

  std::filesystem::create_directory(dir.Sub("d"));
  ZEVFS::GetFileStatistics(W(dir.Sub("d")), statistics);
  EXPECT_TRUE(statistics.isDirectory);
  // The structure still holds the values of the folder, so the zero time below shows that a failed
  // query resets it instead of leaving old data. The name is filled in regardless, from the path.
  ZEVFS::GetFileStatistics(W(dir.Sub("missing")), statistics);
  EXPECT_EQ(L"missing", statistics.name);
  EXPECT_EQ(0u, statistics.size);
  EXPECT_EQ(0u, statistics.modificationTime);
  ZEVFS::SetFileTimestamp(W(dir.Sub("missing")), 0, 42);  // logged, not thrown
}

// The queries treat links differently. A dangling link exists, so FileExists looks at the link
// itself, while FolderExists and IsDirectory follow it: dlink counts as a folder.
TEST(FileSystemAttributesTest, ExistenceQueries) {
  ZEVTest::TempDir dir;
  WriteFile(dir.Sub("f"), "abc");
  std::filesystem::create_directory(dir.Sub("d"));
  std::filesystem::create_symlink(dir.Sub("d"), dir.Sub("dlink"));
  std::filesystem::create_symlink(dir.Sub("gone"), dir.Sub("dangling"));
  struct Case {
    const char* name;
    bool exists;
    bool folder;
    unsigned long long size;
  };
  const std::vector<Case> cases = {
      {"f", true, false, 3},        {"d", true, true, 0},         {"dlink", true, true, 0},
      {"dangling", true, false, 0}, {"missing", false, false, 0},
  };
  for (const auto& c : cases) {
    const std::wstring path = W(dir.Sub(c.name));
    EXPECT_EQ(c.exists, ZEVFS::FileExists(path)) << c.name;
    EXPECT_EQ(c.folder, ZEVFS::FolderExists(path)) << c.name;
    EXPECT_EQ(c.folder, ZEVFS::IsDirectory(path)) << c.name;
    EXPECT_FALSE(ZEVFS::IsFileBusy(path)) << c.name;
    // A zero in the table means that the size is not checked, because the size of a folder or link
    // depends on the file system; the missing file gets its own check at the end.
    if (c.size != 0) {
      EXPECT_EQ(c.size, ZEVFS::GetFileSize(path)) << c.name;
    }
  }
  EXPECT_NO_THROW(ZEVFS::InsistFileExists(W(dir.Sub("f"))));
  EXPECT_THROW(ZEVFS::InsistFileExists(W(dir.Sub("missing"))), ZEV::FileNotFoundException);
  EXPECT_EQ(0u, ZEVFS::GetFileSize(W(dir.Sub("missing"))));
}

}  // namespace
