// ctest-label: component
// File operations of the local hierarchy on a real temporary workspace with
// real lwv.db and syncid.db.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "foundation/Exceptions.h"
#include "localmodel/LocalOpsFixture.h"

namespace {

namespace fs = std::filesystem;
using ZEV::FileInformation;
using ZEV::FolderInformation;

// Runs the file operations against real files and real databases and checks both sides after each:
// what lies on the disk and what the rows say. The usual path is to write files, run Update so
// that a pass records them, fetch the record by path and hand it to an operation. Changes made
// after that pass are unknown to the records, and several tests depend on that gap. A file has a
// row in the local view and one in the ID map, and the helper here checks that they come and go
// together. Content version "0" marks a record whose content is not on the disk.
class FileOpsTest : public ZEVTest::LocalOpsFixture {
 protected:
  // Answers from the local view, but fails the test if the ID map says otherwise. A mismatch does
  // not stop the test, so the caller's own check still runs.
  bool HasRows(const std::wstring& fileID) {
    const bool lwv = HasLWVFile(fileID);
    EXPECT_EQ(lwv, HasIDRow(fileID)) << "LWV and ID map disagree";
    return lwv;
  }
};

TEST_F(FileOpsTest, DeleteRemovesAnUnchangedFileAndItsRows) {
  MakeFolder("A");
  WriteFile("A/f.txt", "synchronised");
  Update();
  const FileInformation f = File("A/f.txt");
  Hierarchy().Delete(f);
  EXPECT_FALSE(Exists("A/f.txt"));
  EXPECT_FALSE(HasRows(f.GetFileID()));
}

TEST_F(FileOpsTest, DeleteOfAFileAlreadyGoneStillDropsItsRows) {
  WriteFile("gone.txt", "x");
  Update();
  const FileInformation f = File("gone.txt");
  // Removed behind the hierarchy's back and without another pass, so the rows still describe a
  // file that is not there.
  fs::remove(Abs("gone.txt"));
  Hierarchy().Delete(f);
  EXPECT_FALSE(HasRows(f.GetFileID()));
}

// A server-side delete must not destroy an edit that no pass has seen yet:
// the delete reports that it did not happen and the records stay, so the
// next pass finds the edit and uploads it.
TEST_F(FileOpsTest, AFileChangedSinceTheLastPassSurvivesDeleteAndRemoval) {
  struct Case {
    std::string name;
    void (*change)(FileOpsTest&, const std::string&);
  };
  // Each change leaves less to notice than the one before: another length, then the same length
  // with another time, then the same bytes in another file.
  const Case cases[] = {
      {"longer.txt", [](FileOpsTest& t, const std::string& f) { t.WriteFile(f, "edited text"); }},
      {"same-size.txt",
       [](FileOpsTest& t, const std::string& f) {
         // "EDITED" is as long as "edited", so the size gives nothing away. The time is set
         // explicitly so that it differs from the recorded one even if both writes fall into the
         // same clock tick.
         t.WriteFile(f, "EDITED");
         t.SetModificationTime(f, 1000000000, 0);
       }},
      {"replaced.txt",
       [](FileOpsTest& t, const std::string& f) {
         // Saved the way editors do: a new file renamed over the old one.
         t.WriteFile(f + ".tmp", "edited");
         // The rename puts a different file at the old path. Text and length are the same as
         // before, so a comparison of content or size alone would miss it.
         std::rename(t.Abs(f + ".tmp").c_str(), t.Abs(f).c_str());
       }},
  };
  for (const Case& c : cases) {
    WriteFile(c.name, "edited");
    // Delete and RemoveFile each need a recorded file of their own, so every case is written
    // twice.
    WriteFile("removed-" + c.name, "edited");
  }
  Update();
  for (const Case& c : cases) {
    const FileInformation deleted = File(c.name);
    const FileInformation removed = File("removed-" + c.name);
    // No Update may follow here, or the records would catch up with the change and the calls would
    // no longer have a reason to refuse.
    c.change(*this, c.name);
    c.change(*this, "removed-" + c.name);
    const std::string content = ReadFile(c.name);

    EXPECT_THROW(Hierarchy().Delete(deleted), ZEV::LocalFileConflictException) << c.name;
    EXPECT_THROW(Hierarchy().RemoveFile(removed), ZEV::LocalFileConflictException) << c.name;

    EXPECT_EQ(content, ReadFile(c.name)) << c.name;
    EXPECT_TRUE(Exists("removed-" + c.name)) << c.name;
    EXPECT_TRUE(HasRows(deleted.GetFileID())) << c.name;
    FileInformation row;
    row = LWVFile(removed.GetFileID());
    // A removal that went through would have set the version to "0", so the old version shows that
    // the record was left alone.
    EXPECT_EQ(removed.GetContentVersion(), row.GetContentVersion()) << c.name;
  }
}

// The user replaced the file by a folder of the same name: the file is gone,
// so a delete or a removal of its local copy only changes the records, and
// the folder with its content stays as it is.
TEST_F(FileOpsTest, AFolderAtTheFilesPlaceIsLeftAloneByDeleteAndRemoval) {
  WriteFile("deleted", "synchronised");
  WriteFile("removed", "synchronised");
  Update();
  const FileInformation deleted = File("deleted");
  const FileInformation removed = File("removed");
  for (const std::string name : {"deleted", "removed"}) {
    // The file has to go first, since a folder cannot be made under a name that is in use. No pass
    // runs afterwards, so the records still speak of a file.
    fs::remove(Abs(name));
    MakeFolder(name);
    WriteFile(name + "/inside.txt", "the folder's own file");
  }

  Hierarchy().Delete(deleted);
  Hierarchy().RemoveFile(removed);

  EXPECT_FALSE(HasRows(deleted.GetFileID()));
  // The two calls differ in what they leave: Delete drops the rows, RemoveFile keeps the row
  // without content.
  EXPECT_EQ(LWVFile(removed.GetFileID()).GetContentVersion(), L"0");
  for (const std::string name : {"deleted", "removed"}) {
    EXPECT_TRUE(fs::is_directory(Abs(name))) << name;
    EXPECT_EQ(ReadFile(name + "/inside.txt"), "the folder's own file") << name;
  }
}

TEST_F(FileOpsTest, AnEditThatADeleteSparedIsSeenByTheNextPass) {
  WriteFile("kept.txt", "before");
  Update();
  const FileInformation before = File("kept.txt");
  WriteFile("kept.txt", "after the pass");
  EXPECT_THROW(Hierarchy().Delete(before), ZEV::LocalFileConflictException);
  Update();
  const FileInformation after = File("kept.txt");
  // The same ID with a new version means the pass took this as an edit of the known file, not as a
  // new one.
  EXPECT_EQ(before.GetFileID(), after.GetFileID());
  EXPECT_NE(before.GetContentVersion(), after.GetContentVersion());
}

TEST_F(FileOpsTest, DeleteAndRemovalOfAFileWithoutRecordTouchNothing) {
  WriteFile("unrecorded.txt", "nobody knows me");
  FileInformation ghost;
  ghost.SetFileID(L"00000000-0000-0000-0000-000000000000");
  // Folder and name lead to a file that really exists, so an operation that went by the path alone
  // would remove it. The missing row has to stop it first.
  ghost.SetFolderID(Root().GetFolderID());
  ghost.SetFileName(L"unrecorded.txt");
  EXPECT_THROW(Hierarchy().Delete(ghost), ZEV::FileNotFoundException);
  EXPECT_THROW(Hierarchy().RemoveFile(ghost), ZEV::FileNotFoundException);
  EXPECT_EQ("nobody knows me", ReadFile("unrecorded.txt"));
}

TEST_F(FileOpsTest, RemoveFileKeepsAContentLessRecordAndAPlaceholder) {
  WriteFile("r.txt", "r");
  Update();
  const FileInformation f = File("r.txt");
  std::wstring objectBefore;
  std::wstring idPath;
  std::tie(objectBefore, idPath) = IDRow(f.GetFileID());
  ASSERT_FALSE(objectBefore.empty());

  Hierarchy().RemoveFile(f);
  EXPECT_FALSE(Exists("r.txt"));
  FileInformation row;
  row = LWVFile(f.GetFileID());
  EXPECT_EQ(L"0", row.GetContentVersion());
  EXPECT_EQ(0u, row.GetLastModified());
  EXPECT_EQ(0u, row.GetCreationTime());
  EXPECT_EQ(f.GetFileName(), row.GetFileName());
  std::wstring objectAfter;
  std::tie(objectAfter, idPath) = IDRow(f.GetFileID());
  ASSERT_FALSE(objectAfter.empty());
  // The file keeps its ID, but the object it was mapped to is gone from the disk, so the mapping
  // gets a new placeholder key in place of the old one.
  EXPECT_NE(objectBefore, objectAfter);

  // Again, with nothing on disk: still content-less, no failure.
  Hierarchy().RemoveFile(row);
  row = LWVFile(f.GetFileID());
  EXPECT_EQ(L"0", row.GetContentVersion());
}

TEST_F(FileOpsTest, RenameKeepsTheSyncIDAndNumbersATakenName) {
  WriteFile("a.txt", "a");
  WriteFile("b.txt", "b");
  Update();
  const FileInformation a = File("a.txt");

  // The name is in use, but by the file itself. That must not count as taken, or the file would
  // become "a (1).txt".
  const FileInformation same = Hierarchy().Rename(a, L"a.txt");
  EXPECT_EQ(a.GetContentVersion(), same.GetContentVersion());
  EXPECT_TRUE(Exists("a.txt"));

  const FileInformation renamed = Hierarchy().Rename(a, L"b.txt");
  // The number goes before the extension and starts at 1, and the file that already had the name
  // is not touched.
  EXPECT_EQ(L"b (1).txt", renamed.GetFileName());
  EXPECT_EQ(a.GetFileID(), renamed.GetFileID());
  EXPECT_EQ("a", ReadFile("b (1).txt"));
  EXPECT_EQ("b", ReadFile("b.txt"));
  FileInformation row;
  row = LWVFile(a.GetFileID());
  EXPECT_EQ(L"b (1).txt", row.GetFileName());

  // A change of letter case on this case-sensitive file system is a plain
  // rename to a free name.
  EXPECT_EQ(L"B (1).txt", Hierarchy().Rename(renamed, L"B (1).txt").GetFileName());
}

TEST_F(FileOpsTest, MoveKeepsTheSyncIDAndUnlocksReadOnlyFoldersOnBothSides) {
  MakeFolder("Src");
  MakeFolder("Dst");
  WriteFile("Src/m.txt", "m");
  WriteFile("Dst/m.txt", "already here");
  Update();
  const FileInformation m = File("Src/m.txt");
  // Both folders are locked because a move changes two directories: it takes an entry out of one
  // and adds an entry to the other.
  const FolderInformation src = Hierarchy().SetFolderReadOnly(Folder("Src"), true);
  const FolderInformation dst = Hierarchy().SetFolderReadOnly(Folder("Dst"), true);

  // A move into the folder the file is already in changes nothing, and its own name there does not
  // lead to a number.
  EXPECT_EQ(m.GetFileName(), Hierarchy().Move(m, src).GetFileName());

  const FileInformation moved = Hierarchy().Move(m, dst);
  EXPECT_EQ(L"m (1).txt", moved.GetFileName());
  EXPECT_EQ(m.GetFileID(), moved.GetFileID());
  EXPECT_EQ(dst.GetFolderID(), moved.GetFolderID());
  EXPECT_FALSE(Exists("Src/m.txt"));
  EXPECT_EQ("m", ReadFile("Dst/m (1).txt"));
  // The move had to make both folders writeable for a moment. Each must be locked again
  // afterwards, the source as well as the target.
  EXPECT_FALSE(OwnerCanWrite("Src"));
  EXPECT_FALSE(OwnerCanWrite("Dst"));
  // Entries can only be removed from a folder that is writeable, so both are unlocked before the
  // temporary workspace is cleared away.
  Hierarchy().SetFolderReadOnly(src, false);
  Hierarchy().SetFolderReadOnly(dst, false);
}

TEST_F(FileOpsTest, SetFileLocalContentRenamesWithTheTag) {
  WriteFile("report.pdf", "one");
  Update();
  const FileInformation first = File("report.pdf");
  const FileInformation local = Hierarchy().SetFileLocalContent(first, true);
  EXPECT_EQ(L"report (Local Content 1).pdf", local.GetFileName());
  EXPECT_TRUE(local.IsLocalContent());
  EXPECT_EQ(first.GetFileID(), local.GetFileID());
  EXPECT_EQ("one", ReadFile("report (Local Content 1).pdf"));
  // Looks the file up by its new path, which shows that the stored row was renamed along with the
  // file and kept its ID.
  EXPECT_EQ(first.GetFileID(), File("report (Local Content 1).pdf").GetFileID());

  // The first rename freed the name, so this is a new file with its own ID. Tag number 1 is taken
  // in this folder, which leaves 2.
  WriteFile("report.pdf", "two");
  Update();
  EXPECT_EQ(L"report (Local Content 2).pdf",
            Hierarchy().SetFileLocalContent(File("report.pdf"), true).GetFileName());

  // Without the mark nothing is renamed.
  const FileInformation unmarked = Hierarchy().SetFileLocalContent(local, false);
  EXPECT_EQ(L"report (Local Content 1).pdf", unmarked.GetFileName());
  EXPECT_FALSE(unmarked.IsLocalContent());
}

TEST_F(FileOpsTest, RecordOnlyOperationsChangeTheRowsOnly) {
  MakeFolder("F");
  WriteFile("F/known.txt", "known");
  Update();
  const FolderInformation f = Folder("F");
  const FileInformation known = File("F/known.txt");

  // Describes a file as the server knows it, without a local ID. SetNewFile has to supply the ID
  // and the folder.
  FileInformation server;
  server.SetFileName(L"server.txt");
  server.SetFileSize(42);
  server.SetCapabilities(1);
  server.SetFileUnivID(L"0123456789abcdef0123456789abcdef");
  const FileInformation created = Hierarchy().SetNewFile(server, f);
  EXPECT_EQ(f.GetFolderID(), created.GetFolderID());
  EXPECT_EQ(L"0", created.GetContentVersion());
  EXPECT_EQ(42u, created.GetFileSize());
  EXPECT_EQ(1u, created.GetCapabilities());
  EXPECT_EQ(server.GetFileUnivID(), created.GetFileUnivID());
  EXPECT_TRUE(HasRows(created.GetFileID()));
  EXPECT_FALSE(Exists("F/server.txt"));

  // The changed values come from the server record, while the ID comes from the second argument
  // and decides which row is written.
  server.SetFileSize(99);
  EXPECT_EQ(99u, Hierarchy().SetModifiedFile(server, created).GetFileSize());
  EXPECT_EQ(L"renamed.txt", Hierarchy().SetFileName(created, L"renamed.txt").GetFileName());
  EXPECT_EQ(Root().GetFolderID(), Hierarchy().SetFileParent(created, Root()).GetFolderID());
  // Only the lowest bit is kept: 0xFFFFFFFE has every other bit set and gives 0, and 3 gives 1.
  EXPECT_EQ(0u, Hierarchy().SetCapabilities(created, 0xFFFFFFFEu).GetCapabilities());
  EXPECT_EQ(1u, Hierarchy().SetCapabilities(created, 3).GetCapabilities());
  FileInformation row;
  row = LWVFile(created.GetFileID());
  // The calls above all got the same old record, which still says server.txt in F. Name and parent
  // are both new in the row, so each setter changed its own field of the stored row and did not
  // write the old record back.
  EXPECT_EQ(L"renamed.txt", row.GetFileName());
  EXPECT_EQ(Root().GetFolderID(), row.GetFolderID());

  Hierarchy().SetFileDeleted(created);
  EXPECT_FALSE(HasRows(created.GetFileID()));
  Hierarchy().ForgetFile(known);
  EXPECT_FALSE(HasRows(known.GetFileID()));
  // Forgetting concerns the records alone. The file itself stays where it is.
  EXPECT_TRUE(Exists("F/known.txt"));

  // Unknown IDs: the readers refuse, the forgetters change nothing.
  FileInformation unknown;
  unknown.SetFileID(L"11111111-1111-1111-1111-111111111111");
  EXPECT_THROW(Hierarchy().SetModifiedFile(server, unknown), ZEV::FileNotFoundException);
  EXPECT_THROW(Hierarchy().SetFileName(unknown, L"x"), ZEV::FileNotFoundException);
  EXPECT_THROW(Hierarchy().SetFileParent(unknown, f), ZEV::FileNotFoundException);
  EXPECT_THROW(Hierarchy().SetCapabilities(unknown, 1), ZEV::FileNotFoundException);
  EXPECT_NO_THROW(Hierarchy().SetFileDeleted(unknown));
  EXPECT_NO_THROW(Hierarchy().ForgetFile(unknown));
  EXPECT_FALSE(Hierarchy().IsFileBusy(File("F/known.txt")));
}

TEST_F(FileOpsTest, UnsafeServerNamesAreRefusedAndTouchNothing) {
  MakeFolder("A");
  WriteFile("A/a.txt", "a");
  Update();
  const FileInformation a = File("A/a.txt");
  // Tree and rows are captured once before the loop and compared once after it, so a trace left by
  // any name or any of the three calls is found.
  const std::set<std::string> treeBefore = TreeOf(dir_.Path());
  const std::vector<std::string> rowsBefore = AllRows();

  FileInformation server;
  server.SetFileSize(1);
  // Covers path separators, the two dot names, the empty name and an embedded null character. The
  // last needs the explicit length 3, since a string built from the bare literal would end at the
  // null and become the harmless name "x".
  const std::wstring names[] = {L"../escape", L"a/b", L"..", L".", L"", std::wstring(L"x\0y", 3)};
  for (const std::wstring& name : names) {
    EXPECT_THROW(Hierarchy().Rename(a, name), ZEV::LocalFileIOException) << name.c_str();
    EXPECT_THROW(Hierarchy().SetFileName(a, name), ZEV::LocalFileIOException) << name.c_str();
    // SetNewFile takes the name from the record rather than from an argument, so the record is
    // changed for each round.
    server.SetFileName(name);
    EXPECT_THROW(Hierarchy().SetNewFile(server, Folder("A")), ZEV::LocalFileIOException)
        << name.c_str();
  }
  EXPECT_EQ(treeBefore, TreeOf(dir_.Path()));
  EXPECT_EQ(rowsBefore, AllRows());
  FileInformation row;
  row = LWVFile(a.GetFileID());
  EXPECT_EQ(L"a.txt", row.GetFileName());
}

}  // namespace
