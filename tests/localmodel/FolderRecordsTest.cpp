// ctest-label: component
// Record-only folder changes and the selective-sync schedule.

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/NamedLock.h"
#include "foundation/NamedLockKeeper.h"
#include "localdb/RecordPropertyNames.h"
#include "localmodel/LocalHierarchyFixture.h"
#include "localmodel/hierarchy/LocalFileHierarchyNames.h"
#include "support/WaitFor.h"

namespace {

using ZEV::FolderInformation;

// Runs the folder operations of the local hierarchy and judges them mainly by the rows they leave,
// read back by folder ID. One helper makes a folder record in a chosen flag state, the other reads
// the two selection flags from the stored row. The folders are records with nothing on the disk,
// except in the test of a gone folder, which makes real files and needs Update to turn them into
// rows. Calls that must refuse are compared with a snapshot of the rows taken before them, so a
// partial write shows. The last two tests cover the schedule, whose writers take turns through a
// named lock.
class FolderRecordsTest : public ZEVTest::LocalHierarchyFixture {
 protected:
  // Makes the record through the hierarchy, then overwrites both flags through a separate database
  // object on the same file. That allows starting states no hierarchy call has to produce, and the
  // returned record carries the same flags as the row.
  FolderInformation Folder(const std::string& name, const std::wstring& selected,
                           const std::wstring& toggle) {
    FolderInformation folder =
        Hierarchy().SetNewFolder(Hierarchy().GetTopLevelFolder(), ZEVTest::W(name));
    folder.SetExtendedProperty(ZEV::FOLDER_SELECTED, selected);
    folder.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, toggle);
    ZEV::SQLiteSelectiveSyncLWVDatabase(ZEVTest::W(lwvPath_)).UpdateFolder(folder);
    return folder;
  }
  // Looks only at the ID of the given record, so flags that have gone stale in it do not matter.
  // The pair is selected first, toggle second.
  std::pair<std::wstring, std::wstring> Flags(const FolderInformation& folder) {
    const FolderInformation row = LWVFolder(folder.GetFolderID());
    return {row.GetExtendedProperty(ZEV::FOLDER_SELECTED),
            row.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED)};
  }
};

TEST_F(FolderRecordsTest, CoercionsAndCommitMoveTheSelectionFlags) {
  struct Case {
    const wchar_t* selected;
    const wchar_t* toggle;
    FolderInformation (ZEV::LocalFileHierarchy::*operation)(const FolderInformation&);
    const wchar_t* wantSelected;
    const wchar_t* wantToggle;
  };
  using H = ZEV::LocalFileHierarchy;
  // The wish is selected combined with toggle: equal flags mean not synchronised, different ones
  // mean synchronised. A coercion leaves selected alone and sets toggle to fit, so 0/0 coerced to
  // selective sync becomes 0/1, while 1/1 becomes 1/0. The commit is no mere flip: 0/1 and 1/1
  // both end as 1/0.
  const Case cases[] = {
      {L"0", L"0", &H::CoerseFolderToSelectiveSync, L"0", L"1"},
      {L"1", L"1", &H::CoerseFolderToSelectiveSync, L"1", L"0"},
      {L"1", L"0", &H::CoerseFolderToSelectiveSync, L"1", L"0"},
      {L"1", L"0", &H::CoerseFolderToNotSelectiveSync, L"1", L"1"},
      {L"0", L"1", &H::CoerseFolderToNotSelectiveSync, L"0", L"0"},
      {L"0", L"0", &H::CoerseFolderToNotSelectiveSync, L"0", L"0"},
      {L"0", L"1", &H::CommitFolderSelected, L"1", L"0"},
      {L"1", L"1", &H::CommitFolderSelected, L"1", L"0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The counter gives each case a folder name of its own. It has moved on by the time a failure
    // is printed, so the case that used F0 is reported as 1.
    const FolderInformation folder = Folder("F" + std::to_string(n++), c.selected, c.toggle);
    const FolderInformation result = (Hierarchy().*c.operation)(folder);
    EXPECT_EQ(std::make_pair(std::wstring(c.wantSelected), std::wstring(c.wantToggle)),
              Flags(folder))
        << n;
    // The returned record must show the new toggle as well as the row, since callers may go on
    // working with it.
    EXPECT_EQ(c.wantToggle, result.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED)) << n;
  }
}

TEST_F(FolderRecordsTest, MetadataSettersWriteTheRow) {
  const FolderInformation folder = Folder("M", L"1", L"0");
  // The setters all get the same record, taken before the first change. That the sizes 10 and 20
  // are still in the row after the later calls shows that those build on the stored row, not on
  // the stale argument.
  Hierarchy().SetFolderSize(folder, L"10", L"20");
  Hierarchy().SetFolderType(folder, L"shared", L"WS-1");
  const FolderInformation result = Hierarchy().SetFolderShareFlag(folder, L"toplevelshared", L"WS-2");
  const FolderInformation row = LWVFolder(folder.GetFolderID());
  EXPECT_EQ(L"10", row.GetFolderSize());
  EXPECT_EQ(L"20", row.GetFolderTotalSize());
  EXPECT_EQ(FolderInformation::Shared, row.GetFolderType());
  EXPECT_EQ(FolderInformation::TopLevelShared, row.GetSharedFlag());
  // The share flag call brings its own workspace, which replaces the WS-1 written by the type call
  // before it.
  EXPECT_EQ(L"WS-2", row.GetOwningWorkspace());
  EXPECT_EQ(L"WS-2", result.GetOwningWorkspace());

  const FolderInformation named = Hierarchy().SetFolderName(folder, L"Renamed");
  EXPECT_EQ(L"Renamed", LWVFolder(folder.GetFolderID()).GetFolderName());
  EXPECT_EQ(L"10", named.GetFolderSize());  // the rest of the row came along
}

TEST_F(FolderRecordsTest, StrictSettersRefuseAFolderWithoutARow) {
  FolderInformation ghost;
  ghost.SetFolderID(L"not-in-the-view");
  // The parent is a real one, so the missing row under the folder's own ID is the only thing left
  // to refuse.
  ghost.SetParentFolderID(Hierarchy().GetTopLevelFolder().GetFolderID());
  const auto before = AllRows();
  EXPECT_THROW(Hierarchy().CommitFolderSelected(ghost), ZEV::FileNotFoundException);
  EXPECT_THROW(Hierarchy().SetFolderSize(ghost, L"1", L"2"), ZEV::FileNotFoundException);
  EXPECT_THROW(Hierarchy().SetFolderType(ghost, L"shared", L"w"), ZEV::FileNotFoundException);
  EXPECT_THROW(Hierarchy().SetFolderShareFlag(ghost, L"notshared", L"w"),
               ZEV::FileNotFoundException);
  // The lenient ones change the given record and write no row under an ID
  // the view does not know.
  EXPECT_EQ(L"Name", Hierarchy().SetFolderName(ghost, L"Name").GetFolderName());
  EXPECT_EQ(L"not-in-the-view",
            Hierarchy().CoerseFolderToNotSelectiveSync(ghost).GetFolderID());
  EXPECT_EQ(before, AllRows());
}

TEST_F(FolderRecordsTest, NewFolderHasAPlaceholderAndDeletedFolderForgetsItsSubtree) {
  const FolderInformation parent = Folder("Parent", L"0", L"0");
  EXPECT_EQ(L"0", LWVFolder(parent.GetFolderID()).GetExtendedProperty(ZEV::FOLDER_SELECTED));
  const FolderInformation child = Hierarchy().SetNewFolder(parent, L"Child");
  EXPECT_EQ(parent.GetFolderID(), LWVFolder(child.GetFolderID()).GetParentFolderID());
  const auto mapping = IDRow(child.GetFolderID());
  // 36 characters is the length of a GUID in text form, 32 hex digits and 4 hyphens, so both keys
  // are filled although the folder was never on the disk.
  EXPECT_EQ(36u, mapping.first.size());
  EXPECT_EQ(36u, mapping.second.size());
  EXPECT_EQ((std::set<std::string>{"Parent/", "Parent/Child/"}), LWVPaths());

  // Only the parent is passed. The child's row and mapping must go with it, or they would hang
  // under a folder that no longer exists.
  Hierarchy().SetFolderDeleted(parent);
  EXPECT_TRUE(LWVPaths().empty());
  EXPECT_EQ(L"", IDRow(child.GetFolderID()).first);
  EXPECT_EQ(L"", IDRow(parent.GetFolderID()).first);
}

// A folder gone from the disk is recorded as one removed from it, under its own IDs, so that its
// pairings hold: not selected, its files without content. Whatever holds its name meanwhile, or
// a row already under its ID, refuses it, and nothing is written.
TEST_F(FolderRecordsTest, GoneFolderIsRecordedAsRemovedUnlessItsPlaceIsTaken) {
  MakeFolder("P");
  MakeFolder("P/S");
  WriteFile("P/S/s.txt", "in S");
  WriteFile("P/moved.txt", "moved out of S before S went");
  Update();
  // The records are taken while the rows still exist. After the next scan they are the only place
  // that still holds the old IDs.
  const FolderInformation parent = LWVFolder(LWVTree().at("P/"));
  const FolderInformation gone = LWVFolder(LWVTree().at("P/S/"));
  const ZEV::FileInformation file = LWVFile(LWVTree().at("P/S/s.txt"));
  ZEV::FileInformation movedOut = LWVFile(LWVTree().at("P/moved.txt"));
  // Changes the copy in memory only: the row still places the file in P. This is a caller whose
  // list of the folder's files is out of date.
  movedOut.SetFolderID(gone.GetFolderID());
  RemoveTree("P/S");
  Update();
  ASSERT_EQ((std::set<std::string>{"P/", "P/moved.txt"}), LWVPaths());

  // Three ways to take the place: a folder on the disk, a file on the disk, and a mere record. The
  // last is named "s" against "S", so the name check has to ignore letter case.
  const std::vector<std::function<void()>> takers = {
      [&] { MakeFolder("P/S"); },
      [&] { WriteFile("P/S", "a file of its name"); },
      [&] { Hierarchy().SetNewFolder(parent, L"s"); },
  };
  for (size_t i = 0; i < takers.size(); ++i) {
    SCOPED_TRACE(i);
    takers[i]();
    Update();
    // Taken after the scan, so that rows the scan wrote for the taker are not blamed on the
    // refused call.
    const std::vector<std::string> before = AllRows();
    EXPECT_THROW(Hierarchy().SetFolderRemoved(parent, gone, {file}),
                 ZEV::LocalFileConflictException);
    EXPECT_EQ(before, AllRows());
    RemoveTree("P/S");
    // The third taker has nothing on the disk for RemoveTree to take away, so its record is
    // dropped by hand before the next round.
    for (const auto& entry : LWVTree()) {
      if (entry.first == "P/s/") {
        Hierarchy().SetFolderDeleted(LWVFolder(entry.second));
      }
    }
    Update();
  }
  ASSERT_EQ((std::set<std::string>{"P/", "P/moved.txt"}), LWVPaths());

  const FolderInformation removed = Hierarchy().SetFolderRemoved(parent, gone, {file, movedOut});
  EXPECT_EQ(gone.GetFolderID(), removed.GetFolderID());
  EXPECT_EQ(std::make_pair(std::wstring(L"0"), std::wstring(L"0")), Flags(removed));
  const ZEV::FileInformation kept = LWVFile(file.GetFileID());
  EXPECT_EQ(gone.GetFolderID(), kept.GetFolderID());
  EXPECT_EQ(L"0", kept.GetContentVersion());
  // The file already has a row in P, and that row wins over the folder ID in the list. Only s.txt,
  // which had lost its row, is recorded under the gone folder again.
  EXPECT_EQ(parent.GetFolderID(), LWVFile(movedOut.GetFileID()).GetFolderID());
  EXPECT_EQ(36u, IDRow(gone.GetFolderID()).first.size());
  EXPECT_EQ(36u, IDRow(file.GetFileID()).first.size());
  // Not on the disk and not selected: the next scan finds nothing gone.
  Update();
  EXPECT_EQ((std::set<std::string>{"P/", "P/S/", "P/S/s.txt", "P/moved.txt"}), LWVPaths());
  // Now the folder's own row is in the way, so a second call refuses even with no files to record.
  EXPECT_THROW(Hierarchy().SetFolderRemoved(parent, gone, {}), ZEV::LocalFileConflictException);
}

TEST_F(FolderRecordsTest, ScheduleKeepsOneRowPerFolderWithTheLaterWish) {
  FolderInformation a = Folder("A", L"1", L"0");
  FolderInformation b = Folder("B", L"1", L"0");
  a.SetSelectedForSync(false);
  std::vector<FolderInformation> first{a, b};
  Hierarchy().ScheduleFoldersForSelectedSync(first);
  a.SetSelectedForSync(true);
  std::vector<FolderInformation> second{a};
  // The second list names only A. Its wish replaces the earlier false, and B keeps its entry from
  // the first call, so a call adds to the schedule and does not replace it.
  Hierarchy().ScheduleFoldersForSelectedSync(second);
  std::map<std::wstring, bool> scheduled;
  Hierarchy().GetFoldersScheduledForSelectedSync(scheduled);
  EXPECT_EQ((std::map<std::wstring, bool>{{a.GetFolderID(), true}, {b.GetFolderID(), true}}),
            scheduled);
}

TEST_F(FolderRecordsTest, ScheduleWaitsForTheNamedLock) {
  FolderInformation a = Folder("A", L"1", L"0");
  ZEV::ZEVSyncMutex lock(ZEV::String::kLFHSystemMutexName);
  ASSERT_TRUE(lock.AcquireLock(-1));
  std::atomic<bool> done{false};
  // Scheduling has to run on a second thread, because this one holds the lock and must stay free
  // to release it.
  std::thread writer([&] {
    // A hierarchy of another context, as the user interface uses one.
    auto other = MakeHierarchy();
    std::vector<FolderInformation> folders{a};
    other->ScheduleFoldersForSelectedSync(folders);
    done = true;
  });
  const auto named = ZEV::MutexKeeper::SharedMutexKeeper().NamedMutex(ZEV::String::kLFHSystemMutexName);
  // One waiter proves that the writer has reached the lock. Without this wait, done could be false
  // merely because the thread had not started yet.
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return named->Waiters() == 1; }));
  EXPECT_FALSE(done);
  // Must come before the join, or both threads would wait for each other for good.
  lock.ReleaseLock();
  writer.join();
  EXPECT_TRUE(done);
}

}  // namespace
