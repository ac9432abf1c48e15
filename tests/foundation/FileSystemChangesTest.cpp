// ctest-label: component
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "FileSystemTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemAttributes.h"
#include "foundation/FileSystemChanges.h"
#include "foundation/FileSystemQueries.h"
#include "foundation/FileSystemTemp.h"
#include "foundation/TempFileAutoDelete.h"
#include "support/TempHome.h"

namespace {

using FSTest::ReadFile;
using FSTest::W;
using FSTest::WriteFile;

// GoogleTest creates a new fixture object for each TEST_F, so every test starts with its own
// directory. Sub gives the narrow path for the standard library and the test helpers, WSub the
// same path in the wide form that ZEVFS takes.
class FileSystemChangesTest : public ::testing::Test {
 protected:
  std::string Sub(const std::string& name) const { return dir_.Sub(name); }
  std::wstring WSub(const std::string& name) const { return W(dir_.Sub(name)); }

  ZEVTest::TempDir dir_;
};

TEST_F(FileSystemChangesTest, CreateFolder) {
  EXPECT_TRUE(ZEVFS::CreateFolder(WSub("a/b/c"), false, true));
  EXPECT_TRUE(ZEVFS::IsDirectory(WSub("a/b/c")));
  // With intermediate folders allowed, a folder that already exists counts as success, so the call
  // can be repeated.
  EXPECT_TRUE(ZEVFS::CreateFolder(WSub("a/b/c"), false, true));
  EXPECT_TRUE(ZEVFS::CreateFolder(WSub("single"), false, false));

  WriteFile(Sub("file"), "x");
  // Each row has its own reason to fail: the folder exists and intermediates are off, a file has
  // the name, a file stands where a parent is needed, and a parent is missing. The first row is
  // the counterpart of the repeated call above, which succeeds.
  const std::vector<std::pair<std::string, bool>> failing = {
      {"single", false}, {"file", true}, {"file/below", true}, {"missing/x", false}};
  for (const auto& [name, intermediates] : failing) {
    try {
      ZEVFS::CreateFolder(WSub(name), false, intermediates);
      ADD_FAILURE() << name;
    } catch (const ZEV::ApplicationException& e) {
      EXPECT_STREQ("Failed to create directory", e.what());
    }
  }
  EXPECT_EQ("x", ReadFile(Sub("file")));

  // The leading ~ has to become the home folder, not a folder of that name in the working
  // directory. HOME must be set, as the check below builds a std::string from it.
  ZEVFS::CreateFolder(L"~/made/here", true, true);
  EXPECT_TRUE(std::filesystem::is_directory(std::string(std::getenv("HOME")) + "/made/here"));
}

// Every operation that changes the disk must refuse a path that would be
// resolved against the working folder, or cut short at an embedded U+0000.
TEST_F(FileSystemChangesTest, RefusesRelativeEmptyAndTruncatedPaths) {
  std::filesystem::create_directories(Sub("relative"));
  WriteFile(Sub("relative/x"), "keep");
  WriteFile(Sub("source"), "src");
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the test ends. The checks in between are non-fatal, so a failed one still reaches the second
  // chdir.
  char previous[4096];
  ASSERT_NE(nullptr, ::getcwd(previous, sizeof previous));
  // From here the relative names in badPaths refer to real items; an operation that accepted one
  // would do visible damage instead of failing for lack of a file.
  ASSERT_EQ(0, ::chdir(dir_.Path().c_str()));

  // A C function stops reading at the U+0000, so it would act on the existing folder "relative"
  // and ignore the rest. The explicit length of 1 is needed because a literal would end at the
  // zero as well.
  const std::wstring truncated = WSub("relative") + std::wstring(1, L'\0') + L"/more";
  const std::wstring source = WSub("source");
  const std::vector<std::wstring> badPaths = {L"", L"relative/x", L"relative", truncated};
  // Copy and move appear twice, with the bad path as source and as destination, since both ends
  // need the check. Seven operations with four paths make 28 calls, and each must fail with EINVAL
  // before it touches the disk.
  const std::vector<std::pair<std::string, std::function<void(const std::wstring&)>>> ops = {
      {"DeleteFilespec", [](const std::wstring& p) { ZEVFS::DeleteFilespec(p, true); }},
      {"DeleteFolder", [](const std::wstring& p) { ZEVFS::DeleteFolder(p); }},
      {"CopyFilespec to",
       [&](const std::wstring& p) { ZEVFS::CopyFilespec(source, p, true, true); }},
      {"CopyFilespec from",
       [&](const std::wstring& p) { ZEVFS::CopyFilespec(p, source, true, true); }},
      {"MoveFilespec to",
       [&](const std::wstring& p) { ZEVFS::MoveFilespec(source, p, true, true); }},
      {"MoveFilespec from",
       [&](const std::wstring& p) { ZEVFS::MoveFilespec(p, source, true, true); }},
      {"MoveFolder", [&](const std::wstring& p) { ZEVFS::MoveFolder(p, WSub("moved")); }},
  };
  for (const auto& [name, op] : ops) {
    for (const auto& path : badPaths) {
      try {
        op(path);
        ADD_FAILURE() << name << " accepted '" << ZEV::WideToUTF8(path) << "'";
      } catch (const ZEV::LocalFileIOException& e) {
        EXPECT_EQ(static_cast<unsigned long>(EINVAL), e.GetError()) << name;
      }
    }
  }
  // CreateFolder is kept out of the table because it reports failure by text and not through an
  // error number.
  EXPECT_THROW(ZEVFS::CreateFolder(L"relative/new", false, true), ZEV::ApplicationException);

  // The silent operations change nothing either.
  ZEVFS::LockUnlockFile(L"relative/x", true);
  ZEVFS::UnlockDownwards(L"relative");
  ZEVFS::SetFileTimestamp(L"relative/x", 1, 1);
  // This function signals a refused path with a null result, not an exception.
  EXPECT_EQ(nullptr, ZEVFS::OpenFileAppend(L"relative/x"));
  { ZEV::TempFileAutoDelete gone(L"relative"); }
  { ZEV::TempFileAutoDelete gone(L""); }

  ASSERT_EQ(0, ::chdir(previous));
  EXPECT_EQ("keep", ReadFile(Sub("relative/x")));
  EXPECT_EQ("src", ReadFile(Sub("source")));
  // Shows that the LockUnlockFile call above, which reports no error, really left the file alone.
  EXPECT_TRUE(FSTest::IsWritableByOwner(Sub("relative/x")));
  EXPECT_FALSE(std::filesystem::exists(Sub("relative/new")));
  EXPECT_FALSE(std::filesystem::exists(Sub("moved")));
}

TEST_F(FileSystemChangesTest, CopyKeepsContentModeAndTime) {
  WriteFile(Sub("src"), "content");
  ::chmod(Sub("src").c_str(), 0640);
  // Has to come after the write, which would set the modification time to now; changing the mode
  // does not affect it.
  ZEVFS::SetFileTimestamp(WSub("src"), 0, 1000000000);
  ZEVFS::CopyFilespec(WSub("src"), WSub("dst"), false, false);
  EXPECT_EQ("content", ReadFile(Sub("dst")));
  // 0640 differs from the 0644 a new file commonly gets, so it points to a copied mode and not to
  // a default.
  EXPECT_EQ(0640u, FSTest::ModeOf(Sub("dst")));
  ZEVFS::FileSystemObjectStatistics statistics;
  ZEVFS::GetFileStatistics(WSub("dst"), statistics);
  EXPECT_EQ(1000000000u, statistics.modificationTime);
  EXPECT_EQ("content", ReadFile(Sub("src")));
}

TEST_F(FileSystemChangesTest, CopyWithoutOverwriteLeavesAnExistingDestination) {
  WriteFile(Sub("src"), "new");
  WriteFile(Sub("dst"), "old");
  try {
    // Permission to unlock does not imply permission to overwrite: the fourth argument is true and
    // the copy must still fail with EEXIST.
    ZEVFS::CopyFilespec(WSub("src"), WSub("dst"), false, true);
    ADD_FAILURE() << "no exception";
  } catch (const ZEV::LocalFileIOException& e) {
    EXPECT_EQ(static_cast<unsigned long>(EEXIST), e.GetError());
  }
  EXPECT_EQ("old", ReadFile(Sub("dst")));
}

// One starting state and its outcome for a copy with overwrite switched on. The lock flags
// describe the destination before and after the call.
struct OverwriteCase {
  const char* label;
  bool destinationLocked;
  bool unlock;
  bool succeeds;
  bool lockedAfter;
};

TEST_F(FileSystemChangesTest, CopyOverwriteAndTheLockedState) {
  // A locked destination is replaced only if unlocking is allowed, and is then locked again, so
  // the caller does not see its protection vanish. Without that permission the copy fails and both
  // the content and the lock stay.
  const std::vector<OverwriteCase> cases = {
      {"plain", false, false, true, false},
      {"plain, unlock", false, true, true, false},
      {"locked, unlock", true, true, true, true},
      {"locked, no unlock", true, false, false, true},
  };
  for (const auto& c : cases) {
    // A directory of its own for each case keeps the entry count below at exactly two, src and
    // dst.
    ZEVTest::TempDir dir;
    WriteFile(dir.Sub("src"), "new content");
    WriteFile(dir.Sub("dst"), "old");
    ZEVFS::SetFilesysFileReadOnlyState(W(dir.Sub("dst")), c.destinationLocked);
    bool threw = false;
    try {
      ZEVFS::CopyFilespec(W(dir.Sub("src")), W(dir.Sub("dst")), true, c.unlock);
    } catch (const ZEV::LocalFileAccessDeniedException&) {
      threw = true;
    }
    EXPECT_EQ(!c.succeeds, threw) << c.label;
    EXPECT_EQ(c.succeeds ? "new content" : "old", ReadFile(dir.Sub("dst"))) << c.label;
    EXPECT_EQ(c.lockedAfter, !FSTest::IsWritableByOwner(dir.Sub("dst"))) << c.label;
    // Counted after failed copies too, so a temporary file has to be removed on both paths.
    EXPECT_EQ(2, FSTest::CountEntries(dir.Path())) << c.label << ": left-over temporary file";
  }
}

TEST_F(FileSystemChangesTest, CopyReplacesAnItemOfAnotherKind) {
  WriteFile(Sub("src"), "file");
  std::filesystem::create_directories(Sub("dst/inner"));
  WriteFile(Sub("dst/inner/x"), "x");
  // The folder in the way is not empty, so a plain rename of a file over it would fail; the old
  // tree has to be removed.
  ZEVFS::CopyFilespec(WSub("src"), WSub("dst"), true, true);
  EXPECT_EQ("file", ReadFile(Sub("dst")));

  std::filesystem::create_directories(Sub("tree/sub"));
  WriteFile(Sub("tree/sub/leaf"), "leaf");
  // Now the opposite direction: dst is the file left by the first copy and must give way to a
  // folder with its contents.
  ZEVFS::CopyFilespec(WSub("tree"), WSub("dst"), true, true);
  EXPECT_EQ("leaf", ReadFile(Sub("dst/sub/leaf")));
  EXPECT_EQ("leaf", ReadFile(Sub("tree/sub/leaf")));
  // Only src, dst and tree may remain; anything more would be a left-over of the replacement.
  EXPECT_EQ(3, FSTest::CountEntries(dir_.Path()));
}

TEST_F(FileSystemChangesTest, CopyFromAnUnusableSourceLeavesTheDestination) {
  WriteFile(Sub("dst"), "old");
  ::mkfifo(Sub("pipe").c_str(), 0600);
  // Opening a pipe for reading normally blocks until a writer appears, so the copy has to
  // recognise the kind of item and refuse it instead of hanging.
  EXPECT_THROW(ZEVFS::CopyFilespec(WSub("pipe"), WSub("dst"), true, true),
               ZEV::LocalFileIOException);
  EXPECT_THROW(ZEVFS::CopyFilespec(WSub("missing"), WSub("dst"), true, true),
               ZEV::FileNotFoundException);
  EXPECT_EQ("old", ReadFile(Sub("dst")));
  // The pipe and dst are still there and nothing was added, so the failed copies cleaned up after
  // themselves.
  EXPECT_EQ(2, FSTest::CountEntries(dir_.Path()));
}

TEST_F(FileSystemChangesTest, MoveFileAndItsLockedState) {
  struct Case {
    const char* label;
    bool sourceLocked;
    bool destinationExists;
    bool destinationLocked;
    bool overwrite;
    bool unlock;
    bool succeeds;
  };
  // The unlock argument concerns the source here. A locked source moves only with it, but a locked
  // destination stops the move even when both overwrite and unlock are true, unlike CopyFilespec,
  // which replaces such a file.
  const std::vector<Case> cases = {
      {"rename", false, false, false, false, true, true},
      {"onto existing", false, true, false, false, true, false},
      {"overwrite", false, true, false, true, false, true},
      {"locked source, unlock", true, false, false, false, true, true},
      {"locked source, no unlock", true, false, false, false, false, false},
      {"overwrite locked destination", false, true, true, true, true, false},
  };
  for (const auto& c : cases) {
    ZEVTest::TempDir dir;
    WriteFile(dir.Sub("src"), "moving");
    ZEVFS::SetFilesysFileReadOnlyState(W(dir.Sub("src")), c.sourceLocked);
    if (c.destinationExists) {
      WriteFile(dir.Sub("dst"), "old");
      ZEVFS::SetFilesysFileReadOnlyState(W(dir.Sub("dst")), c.destinationLocked);
    }
    bool threw = false;
    try {
      ZEVFS::MoveFilespec(W(dir.Sub("src")), W(dir.Sub("dst")), c.overwrite, c.unlock);
    } catch (const ZEV::ApplicationException&) {
      threw = true;
    }
    EXPECT_EQ(!c.succeeds, threw) << c.label;
    if (c.succeeds) {
      EXPECT_FALSE(std::filesystem::exists(dir.Sub("src"))) << c.label;
      EXPECT_EQ("moving", ReadFile(dir.Sub("dst"))) << c.label;
      // The lock travels with the file: a source that had to be unlocked for the move is locked
      // again under its new name.
      EXPECT_EQ(c.sourceLocked, !FSTest::IsWritableByOwner(dir.Sub("dst"))) << c.label;
    } else {
      // After a failure both ends must be as before, so a caller can try again without losing
      // data.
      EXPECT_EQ("moving", ReadFile(dir.Sub("src"))) << c.label;
      if (c.destinationExists) {
        EXPECT_EQ("old", ReadFile(dir.Sub("dst"))) << c.label;
      }
    }
  }
}

TEST_F(FileSystemChangesTest, RenameKeepsTheObjectID) {
  WriteFile(Sub("a"), "x");
  // Must be read before the rename, because afterwards the old path no longer has an ID to return
  // and the query throws.
  const std::wstring id = ZEVFS::Deprecated_GetFileObjectID(WSub("a"));
  ZEVFS::SetFilesysFileReadOnlyState(WSub("a"), true);
  // The source is locked and the call has no unlock argument, yet the rename must succeed and keep
  // the lock.
  ZEVFS::RenameFilespec(WSub("a"), WSub("b"));
  EXPECT_EQ(id, ZEVFS::Deprecated_GetFileObjectID(WSub("b")));
  EXPECT_FALSE(FSTest::IsWritableByOwner(Sub("b")));
  EXPECT_THROW(ZEVFS::Deprecated_GetFileObjectID(WSub("a")), ZEV::FileNotFoundException);
}

// A rename cannot cross file systems, so the move has to copy and then delete the source. The
// results must match those of a move within one file system: content and lock arrive, and the
// source disappears.
TEST_F(FileSystemChangesTest, MoveAcrossFileSystems) {
  FSTest::SmallTmpfs other(dir_.Path(), "1m");
  if (!other.Mounted()) {
    // Mounting usually needs special rights, so the test is skipped where it is not possible
    // instead of failing.
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  WriteFile(Sub("src"), "travels");
  ZEVFS::SetFilesysFileReadOnlyState(WSub("src"), true);
  WriteFile(other.Path() + "/dst", "old");
  ZEVFS::MoveFilespec(WSub("src"), W(other.Path() + "/dst"), true, true);
  EXPECT_EQ("travels", ReadFile(other.Path() + "/dst"));
  EXPECT_FALSE(FSTest::IsWritableByOwner(other.Path() + "/dst"));
  EXPECT_FALSE(std::filesystem::exists(Sub("src")));
  // Only dst may be left on the other side; a temporary copy still there would make the count 2.
  EXPECT_EQ(1, FSTest::CountEntries(other.Path()));

  // Without overwrite an existing destination on the other side stays too.
  WriteFile(Sub("second"), "second");
  // The refusal has to come before the source is deleted, otherwise the only copy of "second"
  // would be lost.
  EXPECT_THROW(ZEVFS::MoveFilespec(WSub("second"), W(other.Path() + "/dst"), false, true),
               ZEV::LocalFileIOException);
  EXPECT_EQ("second", ReadFile(Sub("second")));
  EXPECT_EQ("travels", ReadFile(other.Path() + "/dst"));

  std::filesystem::create_directories(Sub("Docs/sub"));
  WriteFile(Sub("Docs/sub/f"), "f");
  // Locks the top folder only. Removing sub from it after the copy needs write permission on Docs
  // for an ordinary user, and the moved folder must end up locked like the original.
  ZEVFS::SetFilesysFolderReadOnlyState(WSub("Docs"), true);
  ZEVFS::MoveFolder(WSub("Docs"), W(other.Path() + "/Docs"));
  EXPECT_EQ("f", ReadFile(other.Path() + "/Docs/sub/f"));
  EXPECT_FALSE(FSTest::IsWritableByOwner(other.Path() + "/Docs"));
  EXPECT_FALSE(std::filesystem::exists(Sub("Docs")));
}

}  // namespace
