// ctest-label: component
// The reconciliation of a real workspace with the LWV and the ID map.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "foundation/Exceptions.h"
#include "foundation/NamedLock.h"
#include "localdb/RecordPropertyNames.h"
#include "localmodel/LocalHierarchyFixture.h"
#include "localmodel/hierarchy/LocalFileHierarchyNames.h"
#include "localmodel/hierarchy/LocalFileHierarchyOpsSupport.h"

namespace {

using ZEV::FolderInformation;
using ZEVTest::W;
using Paths = std::set<std::string>;

// Calls a function on every folder the pass enters.
class CallbackAbortCheck : public ZEV::IAbortOperationCheck {
 public:
  explicit CallbackAbortCheck(std::function<bool()> callback) : callback_(std::move(callback)) {}
  bool IsAborted() override { return callback_(); }

 private:
  std::function<bool()> callback_;
};

class LocalReconcileTest : public ZEVTest::LocalHierarchyFixture {
 protected:
  void DeleteIDRow(const std::wstring& syncID) {
    ZEV::SQLiteGUIDMapDatabase(W(idPath_)).RemoveGUIDMap(syncID);
  }
  void MakeTree() {
    MakeFolder("Docs");
    MakeFolder("Docs/Old");
    MakeFolder("Docs/Old/Deep");
    MakeFolder("Music");
    WriteFile("readme.txt", "hello");
    WriteFile("Docs/a.txt", "aaa");
    WriteFile("Docs/Old/b.txt", "bbb");
    WriteFile("Docs/Old/Deep/c.txt", "ccc");
    WriteFile("Music/song.mp3", "la");
  }
  const Paths kTree{"Docs/",          "Docs/Old/",  "Docs/Old/Deep/", "Docs/Old/Deep/c.txt",
                    "Docs/Old/b.txt", "Docs/a.txt", "Music/",         "Music/song.mp3",
                    "readme.txt"};
};

TEST_F(LocalReconcileTest, NewItemsGetRowsIDsAndUniversalIDs) {
  MakeTree();
  Update();
  const auto tree = LWVTree();
  EXPECT_EQ(kTree, LWVPaths());
  const ZEV::FileInformation readme = LWVFile(tree.at("readme.txt"));
  EXPECT_EQ(5u, readme.GetFileSize());
  EXPECT_EQ(32u, readme.GetFileUnivID().size());
  EXPECT_EQ(Hierarchy().GetTopLevelFolder().GetFolderID(), readme.GetFolderID());
  EXPECT_EQ(L"readme.txt", IDRow(tree.at("readme.txt")).second);
  // Every item has its ID-map row.
  for (const auto& entry : tree) {
    EXPECT_FALSE(IDRow(entry.second).first.empty()) << entry.first;
  }
  // A second pass over an unchanged tree changes nothing.
  const auto rows = AllRows();
  Update();
  EXPECT_EQ(rows, AllRows());
}

TEST_F(LocalReconcileTest, ScriptedChangesGiveTheExpectedRows) {
  struct Step {
    const char* what;
    std::function<void(LocalReconcileTest&)> change;
    Paths expected;
    // Items whose sync ID must survive: old path -> new path.
    std::map<std::string, std::string> kept;
  };
  const Step steps[] = {
      {"rename a file",
       [](LocalReconcileTest& t) { t.Rename("Docs/a.txt", "Docs/renamed.txt"); },
       {"Docs/", "Docs/Old/", "Docs/Old/Deep/", "Docs/Old/Deep/c.txt", "Docs/Old/b.txt",
        "Docs/renamed.txt", "Music/", "Music/song.mp3", "readme.txt"},
       {{"Docs/a.txt", "Docs/renamed.txt"}}},
      {"move a file across folders",
       [](LocalReconcileTest& t) { t.Rename("Music/song.mp3", "Docs/Old/song.mp3"); },
       {"Docs/", "Docs/Old/", "Docs/Old/Deep/", "Docs/Old/Deep/c.txt", "Docs/Old/b.txt",
        "Docs/Old/song.mp3", "Docs/a.txt", "Music/", "readme.txt"},
       {{"Music/song.mp3", "Docs/Old/song.mp3"}}},
      {"move a folder with its contents",
       [](LocalReconcileTest& t) { t.Rename("Docs/Old", "Music/Archive"); },
       {"Docs/", "Docs/a.txt", "Music/", "Music/Archive/", "Music/Archive/Deep/",
        "Music/Archive/Deep/c.txt", "Music/Archive/b.txt", "Music/song.mp3", "readme.txt"},
       {{"Docs/Old/", "Music/Archive/"},
        {"Docs/Old/Deep/", "Music/Archive/Deep/"},
        {"Docs/Old/Deep/c.txt", "Music/Archive/Deep/c.txt"},
        {"Docs/Old/b.txt", "Music/Archive/b.txt"}}},
      {"delete a file at depth",
       [](LocalReconcileTest& t) { t.RemoveFile("Docs/Old/Deep/c.txt"); },
       {"Docs/", "Docs/Old/", "Docs/Old/Deep/", "Docs/Old/b.txt", "Docs/a.txt", "Music/",
        "Music/song.mp3", "readme.txt"},
       {}},
      {"delete a folder at depth",
       [](LocalReconcileTest& t) { t.RemoveTree("Docs/Old"); },
       {"Docs/", "Docs/a.txt", "Music/", "Music/song.mp3", "readme.txt"},
       {}},
      // The name's file object is the moved one's: the deleted file leaves the view, and no
      // second row claims the name.
      {"delete a file and move another to its name",
       [](LocalReconcileTest& t) {
         t.RemoveFile("Docs/a.txt");
         t.Rename("readme.txt", "Docs/a.txt");
       },
       {"Docs/", "Docs/Old/", "Docs/Old/Deep/", "Docs/Old/Deep/c.txt", "Docs/Old/b.txt",
        "Docs/a.txt", "Music/", "Music/song.mp3"},
       {{"readme.txt", "Docs/a.txt"}}},
      {"replace a file by a folder of its name",
       [](LocalReconcileTest& t) {
         t.RemoveFile("readme.txt");
         t.MakeFolder("readme.txt");
         t.WriteFile("readme.txt/in.txt", "i");
       },
       {"Docs/", "Docs/Old/", "Docs/Old/Deep/", "Docs/Old/Deep/c.txt", "Docs/Old/b.txt",
        "Docs/a.txt", "Music/", "Music/song.mp3", "readme.txt/", "readme.txt/in.txt"},
       {}},
      {"replace a folder by a file of its name",
       [](LocalReconcileTest& t) {
         t.RemoveTree("Music");
         t.WriteFile("Music", "m");
       },
       {"Docs/", "Docs/Old/", "Docs/Old/Deep/", "Docs/Old/Deep/c.txt", "Docs/Old/b.txt",
        "Docs/a.txt", "Music", "readme.txt"},
       {}},
      // A folder made again under the name of a deleted one is another folder when its parent
      // was renamed meanwhile (the old ID path no longer leads to it), and so is one moved in:
      // the old folder's row leaves, and no second row claims the name.
      {"replace a folder by a new one under a renamed parent",
       [](LocalReconcileTest& t) {
         t.Rename("Docs", "Papers");
         t.RemoveTree("Papers/Old");
         t.MakeFolder("Papers/Old");
         t.WriteFile("Papers/Old/n.txt", "n");
       },
       {"Music/", "Music/song.mp3", "Papers/", "Papers/Old/", "Papers/Old/n.txt", "Papers/a.txt",
        "readme.txt"},
       {{"Docs/", "Papers/"}, {"Docs/a.txt", "Papers/a.txt"}}},
      {"delete a folder and move another to its name",
       [](LocalReconcileTest& t) {
         t.RemoveTree("Docs/Old");
         t.Rename("Music", "Docs/Old");
       },
       {"Docs/", "Docs/Old/", "Docs/Old/song.mp3", "Docs/a.txt", "readme.txt"},
       {{"Music/", "Docs/Old/"}, {"Music/song.mp3", "Docs/Old/song.mp3"}}},
      // Where the parent kept its name, the ID path hands the old folder's ID to the new one.
      {"replace a folder by a new one in place",
       [](LocalReconcileTest& t) {
         t.RemoveTree("Docs/Old");
         t.MakeFolder("Docs/Old");
         t.WriteFile("Docs/Old/n.txt", "n");
       },
       {"Docs/", "Docs/Old/", "Docs/Old/n.txt", "Docs/a.txt", "Music/", "Music/song.mp3",
        "readme.txt"},
       {{"Docs/Old/", "Docs/Old/"}}},
      {"change only the letter case",
       [](LocalReconcileTest& t) {
         t.Rename("readme.txt", "README.txt");
         t.Rename("Music", "MUSIC");
       },
       {"Docs/", "Docs/Old/", "Docs/Old/Deep/", "Docs/Old/Deep/c.txt", "Docs/Old/b.txt",
        "Docs/a.txt", "MUSIC/", "MUSIC/song.mp3", "README.txt"},
       {{"readme.txt", "README.txt"}, {"Music/", "MUSIC/"}, {"Music/song.mp3", "MUSIC/song.mp3"}}},
      {"add, hide and leave out",
       [](LocalReconcileTest& t) {
         t.MakeFolder("New");
         t.WriteFile("New/n.txt", "n");
         t.WriteFile("New/empty.txt", "");
         t.WriteFile("New/.hidden", "h");
         t.WriteFile("New/~lock", "l");
         t.WriteFile("New/desktop.INI", "d");
         t.WriteFile("New/link.lnk", "l");
         t.WriteFile("New/LINK.LNK", "l");
         t.MakeFolder("New/.git");
         t.WriteFile("New/.git/config", "c");
         ASSERT_EQ(0, ::symlink(t.Abs("readme.txt").c_str(), t.Abs("New/symlink").c_str()));
         // A pipe cannot be read as a file's content: recorded, it failed every pass's upload.
         ASSERT_EQ(0, ::mkfifo(t.Abs("New/pipe").c_str(), 0600));
         ASSERT_EQ(0, ::mknod(t.Abs("New/socket").c_str(), S_IFSOCK | 0600, 0));
       },
       {"Docs/", "Docs/Old/", "Docs/Old/Deep/", "Docs/Old/Deep/c.txt", "Docs/Old/b.txt",
        "Docs/a.txt", "Music/", "Music/song.mp3", "New/", "New/LINK.LNK", "New/empty.txt",
        "New/n.txt", "readme.txt"},
       {}},
      {"replace a file by a pipe",
       [](LocalReconcileTest& t) {
         t.RemoveFile("Docs/a.txt");
         ASSERT_EQ(0, ::mkfifo(t.Abs("Docs/a.txt").c_str(), 0600));
       },
       {"Docs/", "Docs/Old/", "Docs/Old/Deep/", "Docs/Old/Deep/c.txt", "Docs/Old/b.txt", "Music/",
        "Music/song.mp3", "readme.txt"},
       {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    RemoveTree("");
    ::mkdir(root_.c_str(), 0755);
    hierarchy_.reset();
    ::unlink(lwvPath_.c_str());
    ::unlink(idPath_.c_str());
    MakeTree();
    Update();
    const auto before = LWVTree();
    step.change(*this);
    Update();
    const auto after = LWVTree();
    EXPECT_EQ(step.expected, LWVPaths());
    for (const auto& kept : step.kept) {
      EXPECT_EQ(before.at(kept.first), after.at(kept.second)) << kept.first;
    }
    // No two rows stand at one path (the top folder has a row of its own).
    EXPECT_EQ(after.size() + 1,
              Dump(lwvPath_, "Folders").size() + Dump(lwvPath_, "Files").size());
    // Rows of items that are gone leave the ID map with them.
    std::set<std::wstring> live;
    for (const auto& entry : after) {
      live.insert(entry.second);
    }
    for (const auto& entry : before) {
      if (live.count(entry.second) == 0) {
        EXPECT_EQ(L"", IDRow(entry.second).first) << entry.first;
      }
    }
  }
}

TEST_F(LocalReconcileTest, AbortLeavesBothDatabasesAsTheyWere) {
  MakeTree();
  Update();
  Rename("Docs/a.txt", "Docs/moved.txt");
  RemoveTree("Docs/Old");
  MakeFolder("Fresh");
  WriteFile("Fresh/f.txt", "f");
  const auto before = AllRows();
  for (int abortAt = 1; abortAt <= 6; ++abortAt) {
    int calls = 0;
    CallbackAbortCheck abort([&] { return ++calls == abortAt; });
    EXPECT_THROW(Hierarchy().Update(&abort, false), ZEV::OperationAbortedException) << abortAt;
    EXPECT_EQ(before, AllRows()) << abortAt;
  }
  Update();
  EXPECT_EQ((Paths{"Docs/", "Docs/moved.txt", "Fresh/", "Fresh/f.txt", "Music/", "Music/song.mp3",
                   "readme.txt"}),
            LWVPaths());
}

TEST_F(LocalReconcileTest, NamedLockIsHeldForTheWholeReconciliation) {
  MakeTree();
  std::atomic<int> tried{0};
  std::atomic<int> refused{0};
  auto tryFromAnotherThread = [&] {
    std::thread other([&] {
      ZEV::ZEVSyncMutex lock(ZEV::String::kLFHSystemMutexName);
      ++tried;
      if (!lock.AcquireLock(0)) {
        ++refused;
      }
    });
    other.join();
    return false;
  };
  CallbackAbortCheck probe(tryFromAnotherThread);
  Hierarchy().Update(&probe, false);
  EXPECT_GT(tried.load(), 0);
  EXPECT_EQ(tried.load(), refused.load());
  // Released afterwards.
  std::thread after([&] {
    ZEV::ZEVSyncMutex lock(ZEV::String::kLFHSystemMutexName);
    EXPECT_TRUE(lock.AcquireLock(0));
  });
  after.join();
}

TEST_F(LocalReconcileTest, MissingOrReplacedRootRecordsNoDeletions) {
  MakeTree();
  Update();
  const auto rows = AllRows();

  // The root deleted (here: moved away).
  const std::string parked = dir_.Sub("parked");
  ASSERT_EQ(0, ::rename(root_.c_str(), parked.c_str()));
  EXPECT_THROW(Update(), ZEV::ConfigurationException);
  EXPECT_EQ(rows, AllRows());

  // An empty folder where the root was, as an unmounted volume leaves its
  // mount point.
  ::mkdir(root_.c_str(), 0755);
  EXPECT_THROW(Update(), ZEV::ConfigurationException);
  EXPECT_EQ(rows, AllRows());
  // Also for a hierarchy made while the root is replaced (making it records
  // the new root's file object, nothing else).
  hierarchy_.reset();
  const size_t idRows = IDRowCount();
  EXPECT_THROW(Update(), ZEV::ConfigurationException);
  EXPECT_EQ(kTree, LWVPaths());
  EXPECT_EQ(idRows, IDRowCount());
  // And by every later run: the refused root's file object was not taken as the root's.
  hierarchy_.reset();
  EXPECT_THROW(Update(), ZEV::ConfigurationException);
  EXPECT_EQ(kTree, LWVPaths());
  EXPECT_EQ(rows, AllRows());

  // The volume back: everything as before.
  ASSERT_EQ(0, ::rmdir(root_.c_str()));
  ASSERT_EQ(0, ::rename(parked.c_str(), root_.c_str()));
  Update();
  EXPECT_EQ(kTree, LWVPaths());
}

// A crash between the commits of an update leaves the ID map ahead of the view: the next
// update makes the missing rows again under the mapped sync IDs, one row per item.
TEST_F(LocalReconcileTest, MappingsWithoutViewRowsGetTheirRowsBack) {
  MakeTree();
  Update();
  MakeFolder("New");
  WriteFile("New/n.txt", "new");
  Update();
  const auto tree = LWVTree();
  const std::wstring folderID = tree.at("New/");
  const std::wstring fileID = tree.at("New/n.txt");
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(lwvPath_.c_str(), &db));
  const std::string sql = "DELETE FROM Files WHERE FileID = '" + ZEVTest::N(fileID) +
                          "'; DELETE FROM Folders WHERE FolderID = '" + ZEVTest::N(folderID) + "';";
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
  sqlite3_close(db);
  hierarchy_.reset();

  Update();
  Paths expected = kTree;
  expected.insert({"New/", "New/n.txt"});
  EXPECT_EQ(expected, LWVPaths());
  EXPECT_EQ(folderID, LWVTree().at("New/"));
  EXPECT_EQ(fileID, LWVTree().at("New/n.txt"));
}

// The other way round: the view's commit landed and the ID map's did not (a full disk fails the
// one and not the other). Each record takes back the item at its place, mapped anew, so that
// nothing is taken for new or deleted.
TEST_F(LocalReconcileTest, ViewRowsWithoutMappingsTakeTheirItemsBack) {
  MakeTree();
  Update();
  const auto before = LWVTree();
  const std::vector<std::string> lost{"Docs/Old/", "Docs/Old/b.txt", "readme.txt"};
  for (const std::string& item : lost) {
    DeleteIDRow(before.at(item));
  }
  hierarchy_.reset();

  Update();
  EXPECT_EQ(before, LWVTree());
  for (const std::string& item : lost) {
    const std::string path = item.back() == '/' ? item.substr(0, item.size() - 1) : item;
    EXPECT_EQ(before.at(item), Hierarchy().GetFileGUID(WAbs(path))) << item;
  }
}

// A record that stands for an item not on the disk (a file not yet downloaded, a folder not
// selected) is not the item the disk holds at its name, with or without its ID-map row.
TEST_F(LocalReconcileTest, RecordsOffTheDiskDoNotTakeAnItemAtTheirName) {
  MakeTree();
  Update();
  const auto before = LWVTree();
  {
    ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
    ZEV::FileInformation notFetched = LWVFile(before.at("Docs/a.txt"));
    ZEV::MakeContentLess(notFetched);
    lwv.UpdateFile(notFetched);
    FolderInformation notSelected = LWVFolder(before.at("Music/"));
    notSelected.SetSelectedForSync(false);
    notSelected.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, L"0");
    lwv.UpdateFolder(notSelected);
  }
  DeleteIDRow(before.at("Docs/a.txt"));
  DeleteIDRow(before.at("Music/"));
  hierarchy_.reset();

  Update();
  EXPECT_NE(before.at("Docs/a.txt"), Hierarchy().GetFileGUID(WAbs("Docs/a.txt")));
  EXPECT_NE(before.at("Music/"), Hierarchy().GetFileGUID(WAbs("Music")));
}

TEST_F(LocalReconcileTest, EmptyingTheSameRootIsRecordedAsDeletion) {
  MakeTree();
  Update();
  for (const char* item : {"Docs", "Music", "readme.txt"}) {
    RemoveTree(item);
  }
  Update();
  EXPECT_TRUE(LWVPaths().empty());
}

TEST_F(LocalReconcileTest, FoldersNotSelectedAreNotExaminedForDeletions) {
  MakeTree();
  Update();
  auto tree = LWVTree();
  ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
  FolderInformation docs = LWVFolder(tree.at("Docs/"));
  docs.SetSelectedForSync(false);  // ("0", "0"): only a row
  lwv.UpdateFolder(docs);
  FolderInformation music = LWVFolder(tree.at("Music/"));
  music.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, L"1");  // ("1", "1"): leaving
  lwv.UpdateFolder(music);
  RemoveTree("Docs");
  RemoveTree("Music");
  Update();
  EXPECT_EQ(kTree, LWVPaths());
}

// A folder chosen again whose put-back a killed pass cut short: the pass made a selected folder
// inside it. When the user removed that folder (or the whole folder chosen again), it rejoins the
// choice so that the next pass puts it back; nothing is recorded as deleted. One still on the
// disk stays as it is.
struct MadeInsideAChoice {
  const char* name;
  const char* removed;  // null: nothing removed
  const wchar_t* wantSelected;
  const wchar_t* wantToggle;
};

class FolderMadeInsideAFolderChosenAgainTest
    : public LocalReconcileTest,
      public testing::WithParamInterface<MadeInsideAChoice> {};

TEST_P(FolderMadeInsideAFolderChosenAgainTest, RejoinsTheChoiceWhenGone) {
  MakeTree();
  Update();
  const auto tree = LWVTree();
  ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
  FolderInformation docs = LWVFolder(tree.at("Docs/"));
  docs.SetSelectedForSync(false);
  docs.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, L"1");  // ("0", "1"): chosen again
  lwv.UpdateFolder(docs);
  FolderInformation old = LWVFolder(tree.at("Docs/Old/"));
  old.SetSelectedForSync(false);
  lwv.UpdateFolder(old);
  if (GetParam().removed != nullptr) {
    RemoveTree(GetParam().removed);
  }
  Update();

  EXPECT_EQ(kTree, LWVPaths());
  const auto after = LWVTree();
  const FolderInformation deep = LWVFolder(after.at("Docs/Old/Deep/"));
  EXPECT_EQ(GetParam().wantSelected, deep.GetExtendedProperty(ZEV::FOLDER_SELECTED));
  EXPECT_EQ(GetParam().wantToggle, deep.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED));
  EXPECT_NE(L"1",
            LWVFolder(after.at("Docs/Old/")).GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED));
  Update();
  EXPECT_EQ(after, LWVTree());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderMadeInsideAFolderChosenAgainTest,
    testing::Values(MadeInsideAChoice{"ChosenAgainFolderRemoved", "Docs", L"0", L"1"},
                    MadeInsideAChoice{"MadeFolderRemoved", "Docs/Old/Deep", L"0", L"1"},
                    MadeInsideAChoice{"NothingRemoved", nullptr, L"1", L"0"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder the user deleted that holds a folder not selected for sync (content this disk never
// held): it comes back empty under its sync ID with the chain down to that folder; what the user
// deleted of it is recorded as deleted, and the deselected folder's row stays. When the user put
// a file in its place, the file keeps the name and the folder comes back beside it under a free
// name.
struct DeletedHoldingDeselected {
  const char* name;
  const char* fileInItsPlace;  // null: nothing takes the folder's name
  const char* backAs;
};

class DeletedFolderHoldingADeselectedFolderTest
    : public LocalReconcileTest,
      public testing::WithParamInterface<DeletedHoldingDeselected> {};

TEST_P(DeletedFolderHoldingADeselectedFolderTest, ComesBackEmpty) {
  MakeTree();
  Update();
  const auto before = LWVTree();
  ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
  FolderInformation deep = LWVFolder(before.at("Docs/Old/Deep/"));
  deep.SetSelectedForSync(false);
  lwv.UpdateFolder(deep);
  RemoveTree("Docs/Old/Deep");
  RemoveTree("Docs");
  Paths expected{"Music/", "Music/song.mp3", "readme.txt"};
  if (GetParam().fileInItsPlace != nullptr) {
    WriteFile("Docs", GetParam().fileInItsPlace);
    expected.insert("Docs");
  }
  Update();

  const std::string back = GetParam().backAs;
  for (const std::string& path :
       {back + "/", back + "/Old/", back + "/Old/Deep/", back + "/Old/Deep/c.txt"}) {
    expected.insert(path);
  }
  EXPECT_EQ(expected, LWVPaths());
  const auto after = LWVTree();
  EXPECT_EQ(before.at("Docs/"), after.at(back + "/"));
  EXPECT_EQ(before.at("Docs/Old/"), after.at(back + "/Old/"));
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/" + back + "/Old"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/" + back + "/Old/Deep"));
  // The disk and the records agree: a further reconciliation changes nothing.
  Update();
  EXPECT_EQ(after, LWVTree());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeletedFolderHoldingADeselectedFolderTest,
    testing::Values(DeletedHoldingDeselected{"Gone", nullptr, "Docs"},
                    DeletedHoldingDeselected{"FileTookItsName", "a file in its place", "Docs (1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder the user deleted that holds a file record without content (a file whose fetch has not
// happened yet, never on this disk): it comes back empty down to that record, which stays; what
// the user had of the folder is recorded as deleted.
TEST_F(LocalReconcileTest, DeletedFolderHoldingAFileNotYetFetchedComesBackEmpty) {
  MakeTree();
  Update();
  const auto before = LWVTree();
  ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
  ZEV::FileInformation awaited = LWVFile(before.at("Docs/Old/b.txt"));
  ZEV::MakeContentLess(awaited);
  lwv.UpdateFile(awaited);
  RemoveTree("Docs");
  Update();

  EXPECT_EQ((Paths{"Docs/", "Docs/Old/", "Docs/Old/b.txt", "Music/", "Music/song.mp3",
                   "readme.txt"}),
            LWVPaths());
  const auto after = LWVTree();
  EXPECT_EQ(before.at("Docs/Old/"), after.at("Docs/Old/"));
  EXPECT_EQ(before.at("Docs/Old/b.txt"), after.at("Docs/Old/b.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/Docs/Old"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/Docs/Old/b.txt"));
  Update();
  EXPECT_EQ(after, LWVTree());
}

TEST_F(LocalReconcileTest, WorkspaceOwnerAppliesAndEmptiesTheSchedule) {
  MakeTree();
  Update();
  const auto tree = LWVTree();
  struct Case {
    const char* folder;
    const wchar_t* selected;
    const wchar_t* toggle;
    bool wanted;
    const wchar_t* wantSelected;
    const wchar_t* wantToggle;
  };
  const Case cases[] = {
      {"Docs/", L"1", L"1", true, L"0", L"1"},
      {"Docs/Old/", L"0", L"1", false, L"1", L"1"},
      {"Docs/Old/Deep/", L"1", L"1", false, L"1", L"1"},
      {"Music/", L"1", L"0", false, L"1", L"1"},
  };
  ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
  std::vector<FolderInformation> wishes;
  for (const Case& c : cases) {
    FolderInformation folder = LWVFolder(tree.at(c.folder));
    folder.SetExtendedProperty(ZEV::FOLDER_SELECTED, c.selected);
    folder.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, c.toggle);
    lwv.UpdateFolder(folder);
    folder.SetSelectedForSync(c.wanted);
    wishes.push_back(folder);
  }
  Hierarchy().ScheduleFoldersForSelectedSync(wishes);

  // Not the owner: the schedule stays.
  Update();
  std::map<std::wstring, bool> scheduled;
  Hierarchy().GetFoldersScheduledForSelectedSync(scheduled);
  EXPECT_EQ(4u, scheduled.size());

  Hierarchy().SetWorkspaceOwner();
  Update();
  for (const Case& c : cases) {
    const FolderInformation row = LWVFolder(tree.at(c.folder));
    EXPECT_EQ(c.wantSelected, row.GetExtendedProperty(ZEV::FOLDER_SELECTED)) << c.folder;
    EXPECT_EQ(c.wantToggle, row.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED)) << c.folder;
  }
  scheduled.clear();
  Hierarchy().GetFoldersScheduledForSelectedSync(scheduled);
  EXPECT_TRUE(scheduled.empty());
}

TEST_F(LocalReconcileTest, UnchangedTreeCommitsNothingToEitherDatabase) {
  MakeTree();
  Hierarchy().SetWorkspaceOwner();
  Update();
  // A connection of its own sees another connection's commit as a new data version.
  struct Watcher {
    sqlite3* db = nullptr;
    ~Watcher() { sqlite3_close(db); }
    int Version() {
      sqlite3_stmt* statement = nullptr;
      EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr));
      EXPECT_EQ(SQLITE_ROW, sqlite3_step(statement));
      const int version = sqlite3_column_int(statement, 0);
      sqlite3_finalize(statement);
      return version;
    }
  } lwv, ids;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(lwvPath_.c_str(), &lwv.db));
  ASSERT_EQ(SQLITE_OK, sqlite3_open(idPath_.c_str(), &ids.db));
  const int lwvBefore = lwv.Version();
  const int idsBefore = ids.Version();
  Update();
  EXPECT_EQ(lwvBefore, lwv.Version());
  EXPECT_EQ(idsBefore, ids.Version());
  // A schedule is still taken and emptied.
  FolderInformation docs = LWVFolder(LWVTree().at("Docs/"));
  docs.SetSelectedForSync(false);
  std::vector<FolderInformation> wishes{docs};
  Hierarchy().ScheduleFoldersForSelectedSync(wishes);
  Update();
  std::map<std::wstring, bool> scheduled;
  Hierarchy().GetFoldersScheduledForSelectedSync(scheduled);
  EXPECT_TRUE(scheduled.empty());
  EXPECT_NE(lwvBefore, lwv.Version());
}

TEST_F(LocalReconcileTest, SameSecondSameSizeEditChangesTheContentVersion) {
  WriteFile("doc.txt", std::string(42, 'a'));
  SetModificationTime("doc.txt", 1700000000, 1000);
  Update();
  const std::wstring id = LWVTree().at("doc.txt");
  const std::wstring first = LWVFile(id).GetContentVersion();
  WriteFile("doc.txt", std::string(42, 'b'));
  SetModificationTime("doc.txt", 1700000000, 2000);
  Update();
  EXPECT_NE(first, LWVFile(id).GetContentVersion());
  EXPECT_EQ(1700000000u, LWVFile(id).GetLastModified());
  // A file truncated to nothing is a change too.
  WriteFile("doc.txt", "");
  Update();
  EXPECT_EQ(0u, LWVFile(id).GetFileSize());
}

TEST_F(LocalReconcileTest, ForgetFolderAndChildrenDropsRowsButNotTheDisk) {
  MakeTree();
  Update();
  const auto tree = LWVTree();
  Hierarchy().ForgetFolderAndChildren(LWVFolder(tree.at("Docs/")));
  EXPECT_EQ((Paths{"Music/", "Music/song.mp3", "readme.txt"}), LWVPaths());
  for (const char* gone : {"Docs/", "Docs/Old/", "Docs/Old/Deep/c.txt", "Docs/a.txt"}) {
    EXPECT_EQ(L"", IDRow(tree.at(gone)).first) << gone;
  }
  EXPECT_EQ(0, ::access(Abs("Docs/Old/Deep/c.txt").c_str(), F_OK));
}

}  // namespace
