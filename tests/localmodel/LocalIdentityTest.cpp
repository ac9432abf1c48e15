// ctest-label: component
// Construction, sync IDs, ID paths and content versions of the local
// hierarchy on a real workspace with real databases.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/Exceptions.h"
#include "localdb/RecordPropertyNames.h"
#include "localmodel/LocalHierarchyFixture.h"

namespace {

using ZEVTest::N;
using ZEVTest::W;

class LocalIdentityTest : public ZEVTest::LocalHierarchyFixture {
 protected:
  // lstat reads the entry itself, so a symbolic link would give its own number and not its
  // target's.
  ino_t Inode(const std::string& relative) {
    struct stat info;
    EXPECT_EQ(0, ::lstat(Abs(relative).c_str(), &info));
    return info.st_ino;
  }
};

// No update runs here: building the hierarchy is enough to record the root.
TEST_F(LocalIdentityTest, RootIsRecordedWithItsFixedIDPathAndAParentFromDisk) {
  const ZEV::FolderInformation top = Hierarchy().GetTopLevelFolder();
  // A GUID in text form has 32 hex digits and 4 hyphens, which makes 36 characters.
  EXPECT_EQ(36u, top.GetFolderID().size());
  EXPECT_EQ(L"Tarnwick", top.GetFolderName());
  EXPECT_FALSE(top.GetParentFolderID().empty());
  EXPECT_EQ(std::wstring(ZEV::LOCAL_WORKSPACE_GUID), IDRow(top.GetFolderID()).second);
  // The folder above the root got a row too, with the empty ID path.
  EXPECT_EQ(L"", IDRow(top.GetParentFolderID()).second);
  // IDRow also gives an empty ID path when there is no row, so the file ID is what proves that
  // this one exists.
  EXPECT_FALSE(IDRow(top.GetParentFolderID()).first.empty());
  // A second hierarchy on the same databases finds the same root.
  EXPECT_EQ(top.GetFolderID(), MakeHierarchy()->GetTopLevelFolder().GetFolderID());
  EXPECT_EQ(top.GetFolderID(), LWVFolder(top.GetFolderID()).GetFolderID());
}

TEST_F(LocalIdentityTest, UnusableRootFailsConstruction) {
  // One case for each reason tested: nothing there, a name with a leading dot, and a file where a
  // folder is needed.
  const std::string cases[] = {"Missing", ".Hidden", "file.txt"};
  ::mkdir(dir_.Sub(".Hidden").c_str(), 0755);
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // loop starts.
  std::ofstream(dir_.Sub("file.txt")) << "x";
  for (const std::string& name : cases) {
    EXPECT_THROW(ZEV::LocalFileHierarchy(W(dir_.Sub(name)), W(lwvPath_), W(idPath_), L"", false),
                 ZEV::FileNotFoundException)
        << name;
  }
}

TEST_F(LocalIdentityTest, IDPathsHaveTheFolderAndFileForms) {
  MakeFolder("A");
  MakeFolder("A/B");
  WriteFile("A/B/report.txt", "r");
  WriteFile("top.txt", "t");
  Update();
  // The two forms differ in what they are made of. A folder's ID path is its path by names with a
  // leading slash; a file's is the sync IDs of the folders above it, then its own name. Renaming A
  // would therefore change "/A/B", but not the folder part of the ID path of report.txt.
  const std::wstring ga = Hierarchy().GetFileGUID(WAbs("A"));
  const std::wstring gb = Hierarchy().GetFileGUID(WAbs("A/B"));
  EXPECT_EQ(L"/A", IDRow(ga).second);
  EXPECT_EQ(L"/A/B", IDRow(gb).second);
  EXPECT_EQ(ga + L"/" + gb + L"/report.txt", Hierarchy().GetFileIDPath(WAbs("A/B/report.txt")));
  // A file directly in the root has no folder IDs before its name, and no leading slash either.
  EXPECT_EQ(L"top.txt", Hierarchy().GetFileIDPath(WAbs("top.txt")));
  const std::wstring file = Hierarchy().GetFileGUID(WAbs("A/B/report.txt"));
  // The path worked out on request and the one stored in the row have to agree, since a replaced
  // file is found again by it.
  EXPECT_EQ(ga + L"/" + gb + L"/report.txt", IDRow(file).second);

  EXPECT_EQ(L"/A/B", Hierarchy().GetRelativePath(WAbs("A/B")));
  EXPECT_EQ(L"/x", Hierarchy().GetRelativePath(L"/x"));  // shorter than the root
  EXPECT_EQ(WAbs("A/B"), Hierarchy().GetAbsolutePath(L"/A/B"));
  // Here the way back is tested: from a stored record, with its name and parent, to the absolute
  // path.
  EXPECT_EQ(WAbs("A/B/report.txt"), Hierarchy().GetPathForFile(LWVFile(file)));
  EXPECT_EQ(WAbs("A/B"), Hierarchy().GetPathForFolder(LWVFolder(gb)));
}

TEST_F(LocalIdentityTest, RepeatedLookupsOfAnUnchangedFileKeepOneRow) {
  WriteFile("a.txt", "a");
  const std::wstring first = Hierarchy().GetFileGUID(WAbs("a.txt"));
  // Counted after the first lookup, which may add a row itself. From here on neither a repeated
  // lookup nor a failed one may change the number.
  const size_t rows = IDRowCount();
  EXPECT_EQ(first, Hierarchy().GetFileGUID(WAbs("a.txt")));
  EXPECT_EQ(rows, IDRowCount());
  EXPECT_THROW(Hierarchy().GetFileGUID(WAbs("missing.txt")), ZEV::FileNotFoundException);
  EXPECT_EQ(rows, IDRowCount());
}

TEST_F(LocalIdentityTest, SyncIDsSurviveRenameMoveAndSaveByReplace) {
  MakeFolder("A");
  MakeFolder("B");
  MakeFolder("A/Sub");
  WriteFile("A/doc.txt", "first");
  WriteFile("A/Sub/deep.txt", "deep");
  Update();
  const std::wstring doc = Hierarchy().GetFileGUID(WAbs("A/doc.txt"));
  const std::wstring sub = Hierarchy().GetFileGUID(WAbs("A/Sub"));
  const std::wstring deep = Hierarchy().GetFileGUID(WAbs("A/Sub/deep.txt"));
  const std::wstring folderB = Hierarchy().GetFileGUID(WAbs("B"));

  Rename("A/doc.txt", "A/renamed.txt");
  // The lookup comes before the update, so the records still hold the old name; the ID is found
  // through the file object, which a rename leaves as it is.
  EXPECT_EQ(doc, Hierarchy().GetFileGUID(WAbs("A/renamed.txt")));
  // Brings the records up to date, so that the following move starts from the new name.
  Update();
  Rename("A/renamed.txt", "B/renamed.txt");
  EXPECT_EQ(doc, Hierarchy().GetFileGUID(WAbs("B/renamed.txt")));
  // The lookup alone has already rewritten the stored ID path to the new folder; the update
  // follows later.
  EXPECT_EQ(folderB + L"/renamed.txt", IDRow(doc).second);
  Update();

  // A folder moved with its contents keeps its ID and theirs.
  Rename("A/Sub", "B/Moved");
  EXPECT_EQ(sub, Hierarchy().GetFileGUID(WAbs("B/Moved")));
  EXPECT_EQ(L"/B/Moved", IDRow(sub).second);
  Update();
  // Moving Sub put folder B's ID into the ID path of deep.txt, although the file itself was not
  // touched. Its sync ID still has to hold.
  EXPECT_EQ(deep, Hierarchy().GetFileGUID(WAbs("B/Moved/deep.txt")));

  // Save by replace: a new file written beside the old one and renamed over
  // it is a new file object at the same place.
  const std::wstring before = IDRow(doc).first;
  WriteFile("B/.renamed.txt.tmp", "second version");
  Rename("B/.renamed.txt.tmp", "B/renamed.txt");
  // Now the file object is new and the place is old, the reverse of the renames above. The match
  // comes from the ID path, folder B's ID and "/renamed.txt".
  EXPECT_EQ(doc, Hierarchy().GetFileGUID(WAbs("B/renamed.txt")));
  // The row was kept but took over the file ID of the new object, so later renames can be followed
  // from it.
  EXPECT_NE(before, IDRow(doc).first);
}

TEST_F(LocalIdentityTest, NewFileOnAReusedInodeGetsANewSyncID) {
  WriteFile("old.txt", "old");
  // This lookup records the old file. Without it there would be no row that the new file could be
  // mistaken for.
  const std::wstring oldID = Hierarchy().GetFileGUID(WAbs("old.txt"));
  const ino_t oldInode = Inode("old.txt");
  RemoveFile("old.txt");
  // File systems hand a freed inode number out again soon; look for that.
  bool reused = false;
  for (int i = 0; i < 2000 && !reused; ++i) {
    const std::string name = "new" + std::to_string(i) + ".txt";
    WriteFile(name, "new");
    // The new name differs from old.txt, so the ID path cannot match. The inode number is the one
    // thing in common, and it must not be enough to hand on the old sync ID.
    if (Inode(name) == oldInode) {
      reused = true;
      const std::wstring newID = Hierarchy().GetFileGUID(WAbs(name));
      EXPECT_NE(oldID, newID);
      EXPECT_EQ(oldID.size(), newID.size());
    } else {
      // Files that missed the number are removed again, so the root does not fill up during as
      // many as 2000 tries.
      RemoveFile(name);
    }
  }
  if (!reused) {
    // Whether a number is reused is up to the file system, so its absence is a skip and not a
    // failure.
    GTEST_SKIP() << "the file system did not reuse the inode number";
  }
}

TEST_F(LocalIdentityTest, ReconcilingAFolderPathCreatesOrRefreshesItsRow) {
  MakeFolder("New");
  const std::wstring top = Hierarchy().GetTopLevelFolder().GetFolderID();
  // The folder has not been seen by an update, so this call has to make the row: selected, and
  // with no change of selection pending.
  ZEV::FolderInformation created =
      Hierarchy().ReconcileFolderInformationForPath(WAbs("New"), top, true);
  EXPECT_EQ(L"1", created.GetExtendedProperty(ZEV::FOLDER_SELECTED));
  EXPECT_EQ(L"0", created.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED));
  EXPECT_EQ(top, created.GetParentFolderID());

  // An existing row keeps its flags and takes name, version and parent from
  // disk.
  Hierarchy().CoerseFolderToNotSelectiveSync(created);
  // The second call passes a path that no row holds yet; the row has to be found through the
  // folder object.
  Rename("New", "Renamed");
  const ZEV::FolderInformation refreshed =
      Hierarchy().ReconcileFolderInformationForPath(WAbs("Renamed"), top, true);
  EXPECT_EQ(created.GetFolderID(), refreshed.GetFolderID());
  EXPECT_EQ(L"Renamed", refreshed.GetFolderName());
  EXPECT_EQ(L"0", refreshed.GetFolderVersionID());
  EXPECT_EQ(L"1", refreshed.GetExtendedProperty(ZEV::FOLDER_SELECTED));
  // A newly made row would have "0" here, as above. The "1" set before the rename shows that the
  // old row was refreshed and not replaced.
  EXPECT_EQ(L"1", refreshed.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED));
}

// The content version is the modification time in nanoseconds followed by
// the size: a same-size edit within the same second of the last scan is a
// different version, which whole seconds could not tell apart.
TEST_F(LocalIdentityTest, ContentVersionSeesSameSecondSameSizeEdits) {
  WriteFile("v.txt", std::string(42, 'a'));
  // Worked through: 1700000000 s and 100 ns are 1700000000000000100 ns; with the size 42 appended
  // this gives "170000000000000010042".
  SetModificationTime("v.txt", 1700000000, 100);
  const std::wstring top = Hierarchy().GetTopLevelFolder().GetFolderID();
  const ZEV::FileInformation first =
      Hierarchy().ReconcileFileInformationForPath(WAbs("v.txt"), top, true);
  EXPECT_EQ(L"170000000000000010042", first.GetContentVersion());
  EXPECT_EQ(1700000000u, first.GetLastModified());
  EXPECT_EQ(42u, first.GetFileSize());
  EXPECT_EQ(32u, first.GetFileUnivID().size());

  WriteFile("v.txt", std::string(42, 'b'));
  // Must follow the write, which sets the time to now. The second is the same and the size still
  // 42, so the nanoseconds alone make the version "170000000090000000042".
  SetModificationTime("v.txt", 1700000000, 900000000);
  const ZEV::FileInformation second =
      Hierarchy().ReconcileFileInformationForPath(WAbs("v.txt"), top, true);
  EXPECT_EQ(first.GetFileID(), second.GetFileID());
  EXPECT_EQ(first.GetLastModified(), second.GetLastModified());
  EXPECT_NE(first.GetContentVersion(), second.GetContentVersion());
  // This ID belongs to the file and not to its content, so an edit leaves it alone.
  EXPECT_EQ(first.GetFileUnivID(), second.GetFileUnivID());
}

TEST_F(LocalIdentityTest, LookupsByPathRecordUnknownItemsTopDown) {
  MakeFolder("X");
  MakeFolder("X/Y");
  MakeFolder("X/Y/Z");
  WriteFile("X/Y/Z/f.txt", "f");
  WriteFile("X/empty.txt", "");
  // No update has run, so X and X/Y are unknown as well. They have to be recorded first, because
  // each row names its parent by ID.
  const ZEV::FolderInformation z = Hierarchy().GetFolderInformationForPath(WAbs("X/Y/Z"));
  EXPECT_EQ(L"Z", z.GetFolderName());
  // Just the folders on the way are recorded; the two files on disk stay out until they are asked
  // for.
  EXPECT_EQ((std::set<std::string>{"X/", "X/Y/", "X/Y/Z/"}), LWVPaths());

  const ZEV::FileInformation f = Hierarchy().GetFileInformationForPath(WAbs("X/Y/Z/f.txt"));
  EXPECT_EQ(z.GetFolderID(), f.GetFolderID());
  // Each kind of ID leads back to the same record: file ID, univ ID and, for the folder, folder
  // ID.
  EXPECT_EQ(f.GetFileID(), Hierarchy().GetFileInformationByID(f.GetFileID()).GetFileID());
  EXPECT_EQ(f.GetFileID(), Hierarchy().GetFileInformationByUnivID(f.GetFileUnivID()).GetFileID());
  EXPECT_EQ(z.GetFolderID(), Hierarchy().GetFolderInformationByID(z.GetFolderID()).GetFolderID());
  // Empty files are part of the local model.
  EXPECT_EQ(0u, Hierarchy().GetFileInformationForPath(WAbs("X/empty.txt")).GetFileSize());

  WriteFile(".hidden", "h");
  // Three different reasons to refuse: a folder asked for as a file, a hidden name, and a path
  // with nothing there.
  for (const char* bad : {"X/Y", ".hidden", "nothing.txt"}) {
    EXPECT_THROW(Hierarchy().GetFileInformationForPath(WAbs(bad)), ZEV::FileNotFoundException)
        << bad;
  }
  EXPECT_THROW(Hierarchy().GetFolderInformationForPath(WAbs("X/Y/Z/f.txt")),
               ZEV::FileNotFoundException);
  // An unknown ID throws; callers do not get an empty record to check for.
  EXPECT_THROW(Hierarchy().GetFolderInformationByID(L"no-such-id"), ZEV::FileNotFoundException);
  EXPECT_THROW(Hierarchy().GetFileInformationByID(L"no-such-id"), ZEV::FileNotFoundException);
  EXPECT_THROW(Hierarchy().GetFileInformationByUnivID(L"no-such-id"),
               ZEV::FileNotFoundException);
}

TEST_F(LocalIdentityTest, TempPathsArePrivateAndFresh) {
  const std::wstring a = Hierarchy().GetTempFilePath();
  const std::wstring b = Hierarchy().GetTempFilePath();
  EXPECT_NE(a, b);
  struct stat info;
  // The test wrote nothing at this path, so a successful stat shows that the call created the file
  // as well as choosing its name.
  ASSERT_EQ(0, ::stat(N(a).c_str(), &info));
  // The mask keeps the permission bits and drops the file type: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(0600u, info.st_mode & 0777);
  ASSERT_EQ(0, ::stat(N(Hierarchy().GetTempFolder()).c_str(), &info));
  // For the folder the group and other bits alone must be zero; the owner's bits are left open.
  EXPECT_EQ(0u, info.st_mode & 077);
}

TEST_F(LocalIdentityTest, NameTests) {
  MakeFolder("Taken");
  const ZEV::FolderInformation top = Hierarchy().GetTopLevelFolder();
  // The test runs no update after making the folder and before asking.
  EXPECT_FALSE(Hierarchy().IsUniqueName(top, L"Taken"));
  EXPECT_TRUE(Hierarchy().IsUniqueName(top, L"Free"));
  EXPECT_FALSE(Hierarchy().IsValidName(L"a:b"));
  EXPECT_TRUE(Hierarchy().IsValidName(L"ab"));
  // Replacement goes character by character, ":" to "-" and "*" to "+", so the length stays at
  // four.
  EXPECT_EQ(L"a-b+", Hierarchy().SanitizeName(L"a:b*"));
}

}  // namespace
