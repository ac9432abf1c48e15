// ctest-label: component
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FileSystemTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemAttributes.h"
#include "foundation/FileSystemChanges.h"
#include "foundation/FileSystemQueries.h"
#include "support/TempHome.h"

namespace {

using FSTest::ReadFile;
using FSTest::W;
using FSTest::WriteFile;

// A tree whose every item is locked: files 0444, folders 0555.
void MakeLockedTree(const std::string& root) {
  // The whole tree is built while everything is still writable. Once a folder is 0555, an ordinary
  // user can add no entry to it, so locking has to come last.
  std::filesystem::create_directories(root + "/sub/deeper");
  WriteFile(root + "/top.txt", "t");
  WriteFile(root + "/sub/mid.txt", "m");
  WriteFile(root + "/sub/deeper/low.txt", "l");
  for (const char* file : {"/top.txt", "/sub/mid.txt", "/sub/deeper/low.txt"}) {
    ::chmod((root + file).c_str(), 0444);
  }
  // The empty string stands for the root itself. Locking a folder does not get in the way of the
  // ones still to come, as chmod needs only search permission on the parents and 0555 keeps that.
  for (const char* folder : {"/sub/deeper", "/sub", ""}) {
    ::chmod((root + folder).c_str(), 0555);
  }
}

TEST(FileSystemFolderChangesTest, CaseOnlyRenames) {
  struct Case {
    const char* from;
    const char* to;
    // Whether the folder is made read-only before the rename, and so must still be read-only after
    // it.
    bool locked;
  };
  // The third pair has the same name on both sides, so renaming a folder to itself must do no harm
  // and leave its content in place. The last pair also changes the case of letters outside ASCII.
  const std::vector<Case> cases = {
      {"Docs", "docs", false},
      {"Docs", "DOCS", true},
      {"Docs", "Docs", false},
      {"Ünïcode", "üNÏCODE", false},
  };
  for (const auto& c : cases) {
    ZEVTest::TempDir dir;
    std::filesystem::create_directory(dir.Sub(c.from));
    // The file goes in before the folder is locked, because a read-only folder takes no new
    // entries from an ordinary user.
    WriteFile(dir.Sub(c.from) + "/inside.txt", "inside");
    ZEVFS::SetFilesysFolderReadOnlyState(W(dir.Sub(c.from)), c.locked);
    ZEVFS::RenameFolder(W(dir.Sub(c.from)), W(dir.Sub(c.to)));
    EXPECT_EQ("inside", ReadFile(dir.Sub(c.to) + "/inside.txt")) << c.to;
    // This checks both directions: a locked folder must come out locked, and an unlocked one must
    // not pick up a lock on the way.
    EXPECT_EQ(c.locked, !FSTest::IsWritableByOwner(dir.Sub(c.to))) << c.to;
    // Only the folder itself is left: no hidden step-aside folder.
    EXPECT_EQ(1, FSTest::CountEntries(dir.Path())) << c.to;
  }
}

TEST(FileSystemFolderChangesTest, CaseOnlyRenameNeverMergesIntoAnotherFolder) {
  // On a case-sensitive file system "docs" can exist beside "Docs".
  ZEVTest::TempDir dir;
  std::filesystem::create_directory(dir.Sub("Docs"));
  // The target is empty, which is the dangerous case: rename(2) replaces an empty folder without
  // any error, so a plain rename would succeed here and "docs" would be gone.
  std::filesystem::create_directory(dir.Sub("docs"));
  WriteFile(dir.Sub("Docs/a"), "a");
  ZEVFS::SetFilesysFolderReadOnlyState(W(dir.Sub("Docs")), true);
  EXPECT_THROW(ZEVFS::MoveFolder(W(dir.Sub("Docs")), W(dir.Sub("docs"))),
               ZEV::LocalFileIOException);
  EXPECT_EQ("a", ReadFile(dir.Sub("Docs/a")));
  // After the refusal both folders are as they were: "Docs" holds its file under its old name,
  // "docs" has gained nothing, and the count of two below shows that no third folder was left
  // between them.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Sub("docs")));
  EXPECT_TRUE(FSTest::IsWritableByOwner(dir.Sub("Docs")));  // left unlocked
  EXPECT_EQ(2, FSTest::CountEntries(dir.Path()));
}

TEST(FileSystemFolderChangesTest, CaseOnlyRenameWithAStaleStepAsideFolder) {
  ZEVTest::TempDir dir;
  std::filesystem::create_directory(dir.Sub("Docs"));
  // The name a case-only rename of "Docs" could step aside to is already taken, by a folder with
  // content. The rename must still succeed, and it must neither reuse, empty nor remove that
  // folder.
  std::filesystem::create_directory(dir.Sub(".quillmore.rename.tmp.Docs"));
  WriteFile(dir.Sub(".quillmore.rename.tmp.Docs/stale"), "stale");
  ZEVFS::MoveFolder(W(dir.Sub("Docs")), W(dir.Sub("docs")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Sub("docs")));
  EXPECT_EQ("stale", ReadFile(dir.Sub(".quillmore.rename.tmp.Docs/stale")));
}

TEST(FileSystemFolderChangesTest, MoveFolderKeepsTheLockAndRefusesAnExistingTarget) {
  ZEVTest::TempDir dir;
  std::filesystem::create_directory(dir.Sub("A"));
  WriteFile(dir.Sub("A/f"), "f");
  // Moving a folder below another parent changes its ".." entry, for which rename(2) wants write
  // permission on the folder itself. The lock therefore stands in the way of the move for an
  // ordinary user, yet has to be found again at the new place.
  ZEVFS::SetFilesysFolderReadOnlyState(W(dir.Sub("A")), true);
  std::filesystem::create_directory(dir.Sub("Parent"));
  ZEVFS::MoveFolder(W(dir.Sub("A")), W(dir.Sub("Parent/B")));
  EXPECT_EQ("f", ReadFile(dir.Sub("Parent/B/f")));
  EXPECT_FALSE(FSTest::IsWritableByOwner(dir.Sub("Parent/B")));

  // An empty folder at the target would be silently replaced by rename(2).
  std::filesystem::create_directory(dir.Sub("Empty"));
  EXPECT_THROW(ZEVFS::MoveFolder(W(dir.Sub("Parent/B")), W(dir.Sub("Empty"))),
               ZEV::LocalFileIOException);
  // A refused move leaves the source complete at its old path.
  EXPECT_EQ("f", ReadFile(dir.Sub("Parent/B/f")));
  EXPECT_THROW(ZEVFS::MoveFolder(W(dir.Sub("Missing")), W(dir.Sub("X"))),
               ZEV::FileNotFoundException);
}

TEST(FileSystemFolderChangesTest, DeletesLockedTrees) {
  ZEVTest::TempDir dir;
  MakeLockedTree(dir.Sub("tree"));
  ZEVFS::DeleteFolder(W(dir.Sub("tree")));
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("tree")));

  // DeleteFilespec accepts a folder as well and removes the tree below it, locked items included,
  // just as DeleteFolder does.
  MakeLockedTree(dir.Sub("tree2"));
  ZEVFS::DeleteFilespec(W(dir.Sub("tree2")), false);
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("tree2")));

  WriteFile(dir.Sub("locked.txt"), "x");
  ::chmod(dir.Sub("locked.txt").c_str(), 0444);
  ZEVFS::DeleteFilespec(W(dir.Sub("locked.txt")), true);
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("locked.txt")));

  // Nothing there is no error; a file is no folder for DeleteFolder.
  ZEVFS::DeleteFilespec(W(dir.Sub("missing")), false);
  ZEVFS::DeleteFolder(W(dir.Sub("missing")));
  WriteFile(dir.Sub("file"), "x");
  // The call returns without an exception and without touching the file, so a caller cannot learn
  // from it that the path was no folder.
  ZEVFS::DeleteFolder(W(dir.Sub("file")));
  EXPECT_EQ("x", ReadFile(dir.Sub("file")));
}

TEST(FileSystemFolderChangesTest, DeletingALinkLeavesItsTargetAlone) {
  ZEVTest::TempDir dir;
  // The link leads to a locked tree, since deleting a locked tree involves lifting its locks.
  // Unlocking through the link would change the target even if no file in it were removed.
  MakeLockedTree(dir.Sub("target"));
  std::filesystem::create_directory_symlink(dir.Sub("target"), dir.Sub("link"));
  ZEVFS::DeleteFilespec(W(dir.Sub("link")), false);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.Sub("link")));
  EXPECT_EQ("l", ReadFile(dir.Sub("target/sub/deeper/low.txt")));
  // The content alone would not show a lock that was lifted, because chmod follows links. The
  // exact modes prove that neither the file nor its folder was touched through the link.
  EXPECT_EQ(0444u, FSTest::ModeOf(dir.Sub("target/sub/deeper/low.txt")));
  EXPECT_EQ(0555u, FSTest::ModeOf(dir.Sub("target/sub")));
}

// As the superuser, permission bits bind nothing; in a child that runs as
// "nobody" they bind as they would for the user.
TEST(FileSystemFolderChangesTest, UnprivilegedDeleteOfALockedTree) {
  ZEVTest::TempDir dir;
  MakeLockedTree(dir.Sub("tree"));
  // The child must own the tree, as only the owner or the superuser may change an item's mode, and
  // DeleteFolder cannot remove a locked tree as "nobody" without doing that.
  FSTest::ChownTree(dir.Path(), FSTest::kNobody);
  const std::string tree = dir.Sub("tree");
  // The lock binds: a plain removal fails.
  EXPECT_TRUE(FSTest::RunInChild(
      [&] {
        std::error_code error;
        // The overload with an error code reports the failure without throwing. No entry of a 0555
        // folder can be unlinked, so the tree is still whole when the second child deletes it.
        std::filesystem::remove_all(tree, error);
        return static_cast<bool>(error);
      },
      true));
  EXPECT_TRUE(FSTest::RunInChild(
      [&] {
        ZEVFS::DeleteFolder(W(tree));
        return !std::filesystem::exists(tree);
      },
      true));
  EXPECT_FALSE(std::filesystem::exists(tree));
}

TEST(FileSystemFolderChangesTest, UnprivilegedFailuresMapToAccessDenied) {
  ZEVTest::TempDir dir;
  std::filesystem::create_directory(dir.Sub("closed"));
  WriteFile(dir.Sub("closed/f"), "f");
  WriteFile(dir.Sub("src"), "s");
  FSTest::ChownTree(dir.Path(), FSTest::kNobody);
  ::chmod(dir.Sub("closed").c_str(), 0555);  // locked folder: its entries stay
  const std::string root = dir.Path();
  EXPECT_TRUE(FSTest::RunInChild(
      [&] {
        try {
          ZEVFS::CopyFilespec(W(root + "/src"), W(root + "/closed/g"), false, false);
        } catch (const ZEV::LocalFileAccessDeniedException&) {
          // The right exception is not enough: the refused copy must not leave a target behind
          // either.
          return !std::filesystem::exists(root + "/closed/g");
        }
        // Reached only when the copy went through, which makes the child report failure.
        return false;
      },
      true));
}

}  // namespace
