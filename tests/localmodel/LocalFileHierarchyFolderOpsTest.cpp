// ctest-label: component
// Disk folder operations of the local hierarchy on a real temporary workspace
// with real lwv.db and syncid.db.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/FileSystemFlush.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "localmodel/LocalOpsFixture.h"
#include "localmodel/hierarchy/LocalFileHierarchyNames.h"
#include "localmodel/hierarchy/ReadOnlyFolderChainHandler.h"

namespace {

namespace fs = std::filesystem;
using ZEV::FileInformation;
using ZEV::FolderInformation;

using FolderOpsTest = ZEVTest::LocalOpsFixture;

TEST_F(FolderOpsTest, FindUniqueNameForms) {
  MakeFolder("Notes");
  MakeFolder("Taken");
  MakeFolder("Taken (1)");
  MakeFolder("Budget.2024");
  WriteFile("Report.final.pdf", "x");
  WriteFile(".profile", "x");
  WriteFile("Plans", "a file takes a folder's name too");
  WriteFile("report.pdf", "x");
  WriteFile("report (Local Content 1).pdf", "x");
  struct Case {
    std::wstring name;
    std::wstring tag;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"Free", L"", L"Free"},
      {L"Notes", L"", L"Notes (1)"},
      {L"Taken", L"", L"Taken (2)"},
      {L"Report.final.pdf", L"", L"Report.final (1).pdf"},
      {L".profile", L"", L" (1).profile"},
      {L"Budget.2024", L"", L"Budget (1).2024"},
      {L"Plans", L"", L"Plans (1)"},
      {L"report.pdf", ZEV::kLocalContentNameTag, L"report (Local Content 2).pdf"},
      {L"Notes", ZEV::kLocalContentNameTag, L"Notes (Local Content 1)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Hierarchy().FindUniqueName(WAbs(""), c.name, c.tag)) << c.name;
  }
}

TEST_F(FolderOpsTest, FindUniqueNameGivesUpAfterAThousandNumbers) {
  MakeFolder("Full");
  WriteFile("Full/x", "x");
  for (int n = 1; n <= 1000; ++n) {
    WriteFile("Full/x (" + std::to_string(n) + ")", "x");
  }
  try {
    Hierarchy().FindUniqueName(WAbs("Full"), L"x", L"");
    FAIL() << "expected LocalFileIOException";
  } catch (const ZEV::LocalFileIOException& e) {
    EXPECT_EQ(1u, e.GetError());
  }
}

TEST_F(FolderOpsTest, ReadOnlyChainIsUnlockedForTheChangeAndLockedAgain) {
  MakeFolder("A");
  MakeFolder("A/B");
  MakeFolder("A/W");
  Update();
  Hierarchy().SetFolderReadOnly(Folder("A"), true);
  Hierarchy().SetFolderReadOnly(Folder("A/B"), true);
  ASSERT_FALSE(OwnerCanWrite("A"));
  ASSERT_FALSE(OwnerCanWrite("A/B"));

  {
    ZEV::ReadOnlyFolderChainHandler unlocked(WAbs("A/B"), Hierarchy());
    EXPECT_EQ((std::vector<std::wstring>{WAbs("A/B"), WAbs("A")}), unlocked.Chain());
    EXPECT_TRUE(OwnerCanWrite("A"));
    EXPECT_TRUE(OwnerCanWrite("A/B"));
  }
  EXPECT_FALSE(OwnerCanWrite("A"));
  EXPECT_FALSE(OwnerCanWrite("A/B"));

  // A writable folder below a read-only one unlocks nothing.
  {
    ZEV::ReadOnlyFolderChainHandler unlocked(WAbs("A/W"), Hierarchy());
    EXPECT_TRUE(unlocked.Chain().empty());
    EXPECT_FALSE(OwnerCanWrite("A"));
  }

  // Relocked also when the change fails.
  EXPECT_THROW(
      {
        ZEV::ReadOnlyFolderChainHandler unlocked(WAbs("A/B"), Hierarchy());
        throw ZEV::LocalFileIOException(5);
      },
      ZEV::LocalFileIOException);
  EXPECT_FALSE(OwnerCanWrite("A/B"));

  // A real operation inside the chain.
  const FolderInformation created = Hierarchy().CreateFolder(Folder("A/B"), L"C");
  EXPECT_TRUE(Exists("A/B/C"));
  EXPECT_EQ(L"C", created.GetFolderName());
  EXPECT_TRUE(created.IsSelectedForSync());
  EXPECT_FALSE(OwnerCanWrite("A"));
  EXPECT_FALSE(OwnerCanWrite("A/B"));
}

TEST_F(FolderOpsTest, SetFolderReadOnlyLocksTheFolderAndItsOwnFilesOnly) {
  MakeFolder("R");
  MakeFolder("R/Sub");
  WriteFile("R/f.txt", "f");
  WriteFile("R/Sub/g.txt", "g");
  Update();
  const FolderInformation locked = Hierarchy().SetFolderReadOnly(Folder("R"), true);
  EXPECT_TRUE(locked.IsReadOnly());
  EXPECT_FALSE(OwnerCanWrite("R"));
  EXPECT_FALSE(OwnerCanWrite("R/f.txt"));
  EXPECT_TRUE(OwnerCanWrite("R/Sub"));
  EXPECT_TRUE(OwnerCanWrite("R/Sub/g.txt"));
  FolderInformation row;
  row = LWVFolder(locked.GetFolderID());
  EXPECT_TRUE(row.IsReadOnly());

  Hierarchy().SetFolderReadOnly(Folder("R"), false);
  EXPECT_TRUE(OwnerCanWrite("R"));
  EXPECT_TRUE(OwnerCanWrite("R/f.txt"));
}

TEST_F(FolderOpsTest, PutFolderCreatesMissingFoldersAndKeepsTheRecordedIDs) {
  const FolderInformation parent = RecordFolderRow(Root(), L"P");
  const FolderInformation child = RecordFolderRow(parent, L"Q");
  const FolderInformation put = Hierarchy().PutFolder(parent, child);
  EXPECT_TRUE(Exists("P/Q"));
  EXPECT_EQ(child.GetFolderID(), put.GetFolderID());
  EXPECT_EQ(child.GetFolderID(), Folder("P/Q").GetFolderID());

  // The same folder again only reconciles it.
  EXPECT_EQ(child.GetFolderID(), Hierarchy().PutFolder(parent, child).GetFolderID());
}

TEST_F(FolderOpsTest, PutFolderBeforeItsMissingHoldersMakesThemUnderTheirOwnIDs) {
  const FolderInformation outer = RecordFolderRow(Root(), L"P");
  const FolderInformation holder = RecordFolderRow(outer, L"x");
  const FolderInformation child = RecordFolderRow(holder, L"Q");
  MakeFolder("Other");
  Update();
  const FolderInformation elsewhere = Folder("Other");

  // Put under another parent, as for a folder the server moved away.
  EXPECT_EQ(child.GetFolderID(), Hierarchy().PutFolder(elsewhere, child).GetFolderID());
  EXPECT_EQ(outer.GetFolderID(), Folder("P").GetFolderID());
  EXPECT_EQ(holder.GetFolderID(), Folder("P/x").GetFolderID());

  // The holders' own puts that follow only reconcile them.
  EXPECT_EQ(outer.GetFolderID(), Hierarchy().PutFolder(Root(), outer).GetFolderID());
  EXPECT_EQ(holder.GetFolderID(), Hierarchy().PutFolder(outer, holder).GetFolderID());
  EXPECT_EQ(std::set<std::string>({"Other", "P", "P/x", "P/x/Q"}), TreeOf(root_));
}

TEST_F(FolderOpsTest, PutFolderOverAnotherFolderIsAConflictAndChangesNothing) {
  const FolderInformation recorded = RecordFolderRow(Root(), L"Same");
  MakeFolder("Same");
  WriteFile("Same/mine.txt", "mine");
  const std::set<std::string> before = TreeOf(root_);
  std::wstring objectBefore;
  std::wstring idPathBefore;
  std::tie(objectBefore, idPathBefore) = IDRow(recorded.GetFolderID());
  ASSERT_FALSE(objectBefore.empty());

  EXPECT_THROW(Hierarchy().PutFolder(Root(), recorded), ZEV::LocalFileConflictException);
  EXPECT_EQ(before, TreeOf(root_));
  std::wstring objectAfter;
  std::wstring idPathAfter;
  std::tie(objectAfter, idPathAfter) = IDRow(recorded.GetFolderID());
  ASSERT_FALSE(objectAfter.empty());
  EXPECT_EQ(objectBefore, objectAfter);
}

TEST_F(FolderOpsTest, PutFolderRollsBackTheCreateWhenRecordingFails) {
  // A name the workspace never synchronises: the folder is made, but
  // reading it back into the records fails.
  const FolderInformation recorded = RecordFolderRow(Root(), L"~unsyncable");
  std::wstring objectBefore;
  std::wstring idPathBefore;
  std::tie(objectBefore, idPathBefore) = IDRow(recorded.GetFolderID());
  ASSERT_FALSE(objectBefore.empty());

  EXPECT_THROW(Hierarchy().PutFolder(Root(), recorded), ZEV::FileNotFoundException);
  EXPECT_FALSE(Exists("~unsyncable"));
  std::wstring objectAfter;
  std::wstring idPathAfter;
  std::tie(objectAfter, idPathAfter) = IDRow(recorded.GetFolderID());
  ASSERT_FALSE(objectAfter.empty());
  EXPECT_EQ(objectBefore, objectAfter);
  EXPECT_EQ(idPathBefore, idPathAfter);
  FolderInformation row;
  row = LWVFolder(recorded.GetFolderID());
  EXPECT_FALSE(row.IsSelectedForSync());
}

TEST_F(FolderOpsTest, RenameAndMoveLeaveTheRightRows) {
  MakeFolder("A");
  MakeFolder("B");
  MakeFolder("Taken");
  WriteFile("A/a.txt", "a");
  Update();
  const FolderInformation a = Folder("A");
  const FolderInformation b = Folder("B");

  EXPECT_EQ(a.GetFolderName(), Hierarchy().RenameFolder(a, L"A").GetFolderName());

  const FolderInformation renamed = Hierarchy().RenameFolder(a, L"Taken");
  EXPECT_EQ(L"Taken (1)", renamed.GetFolderName());
  EXPECT_EQ(a.GetFolderID(), renamed.GetFolderID());
  EXPECT_TRUE(Exists("Taken (1)/a.txt"));
  EXPECT_FALSE(Exists("A"));
  FolderInformation row;
  row = LWVFolder(a.GetFolderID());
  EXPECT_EQ(L"Taken (1)", row.GetFolderName());
  std::wstring object;
  std::wstring idPath;
  std::tie(object, idPath) = IDRow(a.GetFolderID());
  ASSERT_FALSE(object.empty());

  EXPECT_EQ(renamed.GetFolderName(), Hierarchy().MoveFolder(renamed, Root()).GetFolderName());

  const FolderInformation moved = Hierarchy().MoveFolder(renamed, b);
  EXPECT_EQ(a.GetFolderID(), moved.GetFolderID());
  EXPECT_EQ(b.GetFolderID(), moved.GetParentFolderID());
  EXPECT_TRUE(Exists("B/Taken (1)/a.txt"));
  row = LWVFolder(a.GetFolderID());
  EXPECT_EQ(b.GetFolderID(), row.GetParentFolderID());
  // The file below keeps its sync ID through both changes.
  EXPECT_EQ(File("B/Taken (1)/a.txt").GetFolderID(), a.GetFolderID());
}

// A folder made at the old path of a subfolder of a folder just renamed or moved is a new folder:
// it never takes the sync ID of the subfolder that lived there.
TEST_F(FolderOpsTest, AFolderMadeWhereAMovedSubfolderWasGetsItsOwnID) {
  using Relocate = FolderInformation (*)(ZEV::LocalFileHierarchy&, const FolderInformation&,
                                         const FolderInformation&);
  const std::pair<const char*, Relocate> cases[] = {
      {"A (1)/S/T", [](ZEV::LocalFileHierarchy& h, const FolderInformation& a,
                       const FolderInformation&) { return h.RenameFolder(a, L"A (1)"); }},
      {"B/A/S/T", [](ZEV::LocalFileHierarchy& h, const FolderInformation& a,
                     const FolderInformation& b) { return h.MoveFolder(a, b); }},
      {"A (Local Content 1)/S/T",
       [](ZEV::LocalFileHierarchy& h, const FolderInformation& a, const FolderInformation&) {
         return h.SetFolderLocalContent(a, true);
       }},
  };
  for (const auto& [movedPath, relocate] : cases) {
    SCOPED_TRACE(movedPath);
    for (const char* folder : {"A", "A/S", "A/S/T", "B"}) {
      MakeFolder(folder);
    }
    Update();
    const std::wstring deepID = Folder("A/S/T").GetFolderID();
    relocate(Hierarchy(), Folder("A"), Folder("B"));
    const FolderInformation a = Hierarchy().CreateFolder(Root(), L"A");
    const FolderInformation s = Hierarchy().CreateFolder(a, L"S");
    const FolderInformation t = Hierarchy().CreateFolder(s, L"T");
    EXPECT_NE(deepID, t.GetFolderID());
    EXPECT_EQ(deepID, Folder(movedPath).GetFolderID());
    EXPECT_EQ(t.GetFolderID(), Folder("A/S/T").GetFolderID());
    fs::remove_all(Abs("A"));
    fs::remove_all(Abs("B"));
    fs::remove_all(Abs("A (1)"));
    fs::remove_all(Abs("A (Local Content 1)"));
    Update();
  }
}

TEST_F(FolderOpsTest, ReadOnlyFolderIsLockedAgainUnderItsNewNameButNotAtItsNewPlace) {
  MakeFolder("RO");
  MakeFolder("Dest");
  Update();
  const FolderInformation locked = Hierarchy().SetFolderReadOnly(Folder("RO"), true);
  const FolderInformation renamed = Hierarchy().RenameFolder(locked, L"RO2");
  EXPECT_FALSE(OwnerCanWrite("RO2"));
  Hierarchy().MoveFolder(renamed, Folder("Dest"));
  EXPECT_TRUE(Exists("Dest/RO2"));
  EXPECT_TRUE(OwnerCanWrite("Dest/RO2"));
}

TEST_F(FolderOpsTest, SetFolderLocalContentRenamesWithTheTagAndKeepsTheID) {
  MakeFolder("Plans");
  Update();
  const FolderInformation plans = Folder("Plans");
  const FolderInformation local = Hierarchy().SetFolderLocalContent(plans, true);
  EXPECT_EQ(L"Plans (Local Content 1)", local.GetFolderName());
  EXPECT_TRUE(local.IsLocalContent());
  EXPECT_EQ(plans.GetFolderID(), local.GetFolderID());
  EXPECT_TRUE(Exists("Plans (Local Content 1)"));
  EXPECT_EQ(plans.GetFolderID(), Folder("Plans (Local Content 1)").GetFolderID());
}

TEST_F(FolderOpsTest, RemoveFolderMovesTheCopyToTheTrashAndDeselectsTheRecords) {
  MakeFolder("D");
  MakeFolder("D/Sub");
  WriteFile("D/f.txt", "keep me");
  WriteFile("D/Sub/g.txt", "g");
  Update();
  const FolderInformation d = Folder("D");
  const FolderInformation sub = Folder("D/Sub");
  const FileInformation f = File("D/f.txt");

  const FolderInformation row = Hierarchy().RemoveFolder(Root(), d);
  EXPECT_FALSE(Exists("D"));
  ASSERT_TRUE(Trashed("D"));
  EXPECT_FALSE(row.IsSelectedForSync());
  EXPECT_EQ(L"0", row.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED));

  FileInformation fileRow;
  fileRow = LWVFile(f.GetFileID());
  EXPECT_EQ(L"0", fileRow.GetContentVersion());
  EXPECT_EQ(0u, fileRow.GetLastModified());
  EXPECT_EQ(0u, fileRow.GetCreationTime());
  std::wstring object;
  std::wstring idPath;
  std::tie(object, idPath) = IDRow(f.GetFileID());
  ASSERT_FALSE(object.empty());
  EXPECT_NE(std::wstring::npos, object.find(L'-')) << "placeholder expected, got " << object;
  // Subfolder rows stay as they were.
  FolderInformation subRow;
  subRow = LWVFolder(sub.GetFolderID());
  EXPECT_TRUE(subRow.IsSelectedForSync());
}

TEST_F(FolderOpsTest, NonAtomicRemovalDeletesRecordedContentButTrashesUnknownContent) {
  ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kAtomicFolderDelete, false);
  MakeFolder("Known");
  WriteFile("Known/k.txt", "k");
  MakeFolder("Mixed");
  WriteFile("Mixed/k.txt", "k");
  Update();
  WriteFile("Mixed/.notes", "never synchronised");

  Hierarchy().RemoveFolder(Root(), Folder("Known"));
  Hierarchy().RemoveFolder(Root(), Folder("Mixed"));
  ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kAtomicFolderDelete);

  EXPECT_FALSE(Exists("Known"));
  EXPECT_FALSE(Exists("Mixed"));
  EXPECT_FALSE(Trashed("Known"));
  EXPECT_TRUE(Trashed("Mixed"));
}

// A file written after the last pass is known to no side: the removal is refused, atomic or not,
// and the folder stays with its records and its pending deselection for the next pass.
TEST_F(FolderOpsTest, RemoveFolderRefusesAFolderChangedSinceThePass) {
  for (const bool atomic : {true, false}) {
    SCOPED_TRACE(atomic ? "atomic" : "non-atomic");
    const std::string name = atomic ? "Atomic" : "NonAtomic";
    ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kAtomicFolderDelete, atomic);
    MakeFolder(name);
    WriteFile(name + "/k.txt", "k");
    Update();
    const FolderInformation folder = Folder(name);
    WriteFile(name + "/new.txt", "written after the last pass");

    EXPECT_THROW(Hierarchy().RemoveFolder(Root(), folder), ZEV::LocalFileConflictException);
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kAtomicFolderDelete);

    EXPECT_TRUE(Exists(name + "/new.txt"));
    EXPECT_FALSE(Trashed(name));
    EXPECT_TRUE(LWVFolder(folder.GetFolderID()).IsSelectedForSync());
  }
}

// A folder with a file and a subfolder holding another, for the next pass to record.
void MakeKnownTree(FolderOpsTest& t, const std::string& name) {
  t.MakeFolder(name);
  t.MakeFolder(name + "/Sub");
  t.WriteFile(name + "/k.txt", "known");
  t.WriteFile(name + "/Sub/s.txt", "sub");
}

// A deselected folder leaves the disk through the trash, but not over a file or folder made or
// changed since the last pass, which has not gone up yet: the removal is refused and the folder
// stays with its records, still selected, for the next pass to send it up.
TEST_F(FolderOpsTest, RemoveFolderWaitsForWhatHasNotGoneUp) {
  struct Case {
    std::string name;
    void (*changeAfterPass)(FolderOpsTest&, const std::string&);
    bool refused;
  };
  const Case cases[] = {
      {"Recorded", [](FolderOpsTest&, const std::string&) {}, false},
      {"Hidden", [](FolderOpsTest& t, const std::string& f) { t.WriteFile(f + "/.notes", "mine"); },
       false},
      {"NewFile",
       [](FolderOpsTest& t, const std::string& f) { t.WriteFile(f + "/Sub/new.txt", "new"); },
       true},
      {"NewFolder", [](FolderOpsTest& t, const std::string& f) { t.MakeFolder(f + "/Fresh"); },
       true},
      {"Edited",
       [](FolderOpsTest& t, const std::string& f) { t.WriteFile(f + "/k.txt", "edited!"); }, true},
  };
  for (const Case& c : cases) {
    MakeKnownTree(*this, c.name);
  }
  Update();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FolderInformation folder = Folder(c.name);
    c.changeAfterPass(*this, c.name);
    if (c.refused) {
      EXPECT_THROW(Hierarchy().RemoveFolder(Root(), folder), ZEV::LocalFileConflictException);
    } else {
      Hierarchy().RemoveFolder(Root(), folder);
    }
    EXPECT_EQ(c.refused, Exists(c.name + "/Sub/s.txt"));
    EXPECT_EQ(!c.refused, Trashed(c.name));
    EXPECT_EQ(c.refused, LWVFolder(folder.GetFolderID()).IsSelectedForSync());
  }
}

// The server made a folder where one it moved away still stands on this disk: a record of the same
// name under the same parent, not selected. Its removal, atomic or not, takes only its own records
// out of the selection; the folder on the disk is the other record's and stays as it is.
TEST_F(FolderOpsTest, RemoveFolderLeavesAnotherFolderStandingAtItsPlace) {
  for (const bool atomic : {true, false}) {
    SCOPED_TRACE(atomic ? "atomic" : "non-atomic");
    const std::string name = atomic ? "Atomic" : "NonAtomic";
    ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kAtomicFolderDelete, atomic);
    MakeFolder(name);
    MakeFolder(name + "/D");
    WriteFile(name + "/D/f.txt", "the standing folder's");
    Update();
    const FolderInformation standing = Folder(name + "/D");
    const FolderInformation made = RecordFolderRow(Folder(name), L"D");

    const FolderInformation row = Hierarchy().RemoveFolder(Folder(name), made);
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kAtomicFolderDelete);

    EXPECT_EQ("the standing folder's", ReadFile(name + "/D/f.txt"));
    EXPECT_FALSE(Trashed("D"));
    EXPECT_EQ(made.GetFolderID(), row.GetFolderID());
    EXPECT_FALSE(row.IsSelectedForSync());
    EXPECT_TRUE(LWVFolder(standing.GetFolderID()).IsSelectedForSync());
  }
}

// Two records of one name under a folder, the first of them without a folder on the disk: the
// check before a removal or a delete of the folder reads the subfolder on the disk against the
// record the ID map ties it to, and finds its content recorded; read against the other record,
// every file in it would seem new, and the folder would never go.
TEST_F(FolderOpsTest, RemovalReadsASubfolderAgainstItsOwnRecordWhereTwoShareItsName) {
  for (const bool atomic : {true, false}) {
    SCOPED_TRACE(atomic ? "atomic" : "non-atomic");
    const std::string name = atomic ? "Atomic" : "NonAtomic";
    ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kAtomicFolderDelete, atomic);
    MakeFolder(name);
    Update();
    const FolderInformation first = RecordFolderRow(Folder(name), L"D");
    MakeFolder(name + "/D");
    WriteFile(name + "/D/f.txt", "recorded");
    Update();
    const FolderInformation standing = Folder(name + "/D");
    ASSERT_NE(first.GetFolderID(), standing.GetFolderID());
    std::vector<FolderInformation> records;
    Hierarchy().GetSubfolders(Folder(name), records);
    ASSERT_EQ(2u, records.size());
    ASSERT_EQ(first.GetFolderID(), records.front().GetFolderID());

    Hierarchy().RemoveFolder(Root(), Folder(name));
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kAtomicFolderDelete);

    EXPECT_FALSE(Exists(name));
    EXPECT_EQ(atomic, Trashed(name));
  }
}

// A server delete destroys only what the records hold: what the agent never synchronises goes to
// the trash with the folder, and a file or folder made or changed since the last pass refuses the
// delete, so that the next pass finds it and the folder stays on both sides.
TEST_F(FolderOpsTest, DeleteFolderDestroysOnlyWhatTheRecordsHold) {
  enum Outcome { kDeleted, kTrashed, kRefused };
  struct Case {
    std::string name;
    void (*changeAfterPass)(FolderOpsTest&, const std::string&);
    Outcome outcome;
  };
  const Case cases[] = {
      {"Recorded", [](FolderOpsTest&, const std::string&) {}, kDeleted},
      {"NewFile",
       [](FolderOpsTest& t, const std::string& f) { t.WriteFile(f + "/Sub/new.txt", "new"); },
       kRefused},
      {"Hidden", [](FolderOpsTest& t, const std::string& f) { t.WriteFile(f + "/.notes", "mine"); },
       kTrashed},
      {"NewFolder", [](FolderOpsTest& t, const std::string& f) { t.MakeFolder(f + "/Fresh"); },
       kRefused},
      {"Edited",
       [](FolderOpsTest& t, const std::string& f) { t.WriteFile(f + "/k.txt", "edited!"); },
       kRefused},
      {"Touched",
       [](FolderOpsTest& t, const std::string& f) {
         t.SetModificationTime(f + "/Sub/s.txt", 1000000000, 0);
       },
       kRefused},
      {"HiddenAndEdited",
       [](FolderOpsTest& t, const std::string& f) {
         t.WriteFile(f + "/.notes", "mine");
         t.WriteFile(f + "/Sub/s.txt", "edited!");
       },
       kRefused},
  };
  for (const Case& c : cases) {
    MakeKnownTree(*this, c.name);
  }
  Update();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FolderInformation folder = Folder(c.name);
    c.changeAfterPass(*this, c.name);
    if (c.outcome == kRefused) {
      EXPECT_THROW(Hierarchy().DeleteFolder(folder), ZEV::LocalFileConflictException);
    } else {
      Hierarchy().DeleteFolder(folder);
    }
    EXPECT_EQ(c.outcome == kRefused, Exists(c.name + "/Sub/s.txt"));
    EXPECT_EQ(c.outcome == kTrashed, Trashed(c.name));
    EXPECT_EQ(c.outcome == kRefused, HasLWVFolder(folder.GetFolderID()));
  }
}

// The check and the delete are apart in time: a file the user saves into the folder by its name
// in between (here: right before the folder is moved aside for its delete) is not taken with it.
TEST_F(FolderOpsTest, DeleteFolderKeepsWhatIsWrittenIntoItAfterItsCheck) {
  enum Outcome { kTrashed, kRefused };
  struct Case {
    std::string name;
    std::string late;  // written into the folder after the check
    Outcome outcome;
  };
  const Case cases[] = {
      {"LateFile", "/Sub/late.txt", kRefused},
      {"LateHidden", "/.late", kTrashed},
  };
  for (const Case& c : cases) {
    MakeKnownTree(*this, c.name);
  }
  Update();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FolderInformation folder = Folder(c.name);
    bool written = false;
    ZEVFS::SetDurableStepHook(
        [&](ZEVFS::DurableStep step, const std::string& from, const std::string& to) {
          if (step == ZEVFS::DurableStep::kRename && !written &&
              to.find(".tarnwick-deleting-") != std::string::npos) {
            written = true;
            std::ofstream(from + c.late) << "saved late";
          }
        });
    if (c.outcome == kRefused) {
      EXPECT_THROW(Hierarchy().DeleteFolder(folder), ZEV::LocalFileConflictException);
    } else {
      Hierarchy().DeleteFolder(folder);
    }
    ZEVFS::SetDurableStepHook(nullptr);
    ASSERT_TRUE(written) << "the folder was not moved aside";
    EXPECT_EQ(c.outcome == kRefused, Exists(c.name + c.late));
    EXPECT_EQ(c.outcome == kRefused, Exists(c.name + "/Sub/s.txt"));
    EXPECT_EQ(c.outcome == kTrashed, Trashed(c.name));
    EXPECT_EQ(c.outcome == kRefused, HasLWVFolder(folder.GetFolderID()));
  }
  for (const auto& entry : fs::directory_iterator(root_)) {
    EXPECT_EQ(entry.path().filename().string().find(".tarnwick-deleting-"), std::string::npos)
        << entry.path();
  }
}

TEST_F(FolderOpsTest, DeleteFolderWithNothingOnDiskForgetsTheSubtree) {
  const FolderInformation gone = RecordFolderRow(Root(), L"Gone");
  const FolderInformation below = RecordFolderRow(gone, L"Below");
  Hierarchy().DeleteFolder(gone);
  EXPECT_FALSE(HasLWVFolder(gone.GetFolderID()));
  EXPECT_FALSE(HasLWVFolder(below.GetFolderID()));
}

TEST_F(FolderOpsTest, UnsafeServerNamesAreRefusedAndTouchNothing) {
  MakeFolder("A");
  MakeFolder("A/Inner");
  WriteFile("A/a.txt", "a");
  MakeFolder("B");
  Update();
  fs::create_directories(Outside("escape"));
  const std::set<std::string> treeBefore = TreeOf(dir_.Path());
  const std::vector<std::string> rowsBefore = AllRows();
  const FolderInformation a = Folder("A");
  const FolderInformation inner = Folder("A/Inner");

  const std::wstring names[] = {L"../escape",
                                L"a/b",
                                L"..",
                                L".",
                                L"",
                                std::wstring(L"x\0y", 3),
                                L"../../../../../../../../tmp/escape"};
  for (const std::wstring& name : names) {
    EXPECT_THROW(Hierarchy().CreateFolder(a, name), ZEV::LocalFileIOException) << name.c_str();
    EXPECT_THROW(Hierarchy().RenameFolder(inner, name), ZEV::LocalFileIOException) << name.c_str();
  }
  EXPECT_EQ(treeBefore, TreeOf(dir_.Path()));
  EXPECT_EQ(rowsBefore, AllRows());
  FolderInformation row;
  row = LWVFolder(inner.GetFolderID());
  EXPECT_EQ(L"Inner", row.GetFolderName());

  // A recorded name that escapes (as a record-only change might have
  // stored it) is refused when it would reach the disk.
  FolderInformation escaping = RecordFolderRow(a, L"..");
  EXPECT_THROW(Hierarchy().PutFolder(a, escaping), ZEV::LocalFileIOException);
  EXPECT_THROW(Hierarchy().DeleteFolder(escaping), ZEV::LocalFileIOException);
  EXPECT_THROW(Hierarchy().RemoveFolder(a, escaping), ZEV::LocalFileIOException);
  EXPECT_TRUE(Exists("A/a.txt"));
  EXPECT_TRUE(Exists("B"));

  // The workspace root is never deleted.
  EXPECT_THROW(Hierarchy().DeleteFolder(Root()), ZEV::LocalFileIOException);
  EXPECT_THROW(Hierarchy().RemoveFolder(Root(), Root()), ZEV::LocalFileIOException);
  EXPECT_TRUE(Exists("A/a.txt"));
}

TEST_F(FolderOpsTest, AFolderLinkedOutOfTheWorkspaceIsNotFollowed) {
  MakeFolder("A");
  Update();
  const FolderInformation a = Folder("A");
  fs::create_directories(Outside("elsewhere"));
  fs::remove(Abs("A"));
  fs::create_directory_symlink(Outside("elsewhere"), Abs("A"));
  EXPECT_THROW(Hierarchy().CreateFolder(a, L"Intruder"), ZEV::LocalFileIOException);
  EXPECT_FALSE(fs::exists(Outside("elsewhere/Intruder")));
}

}  // namespace
