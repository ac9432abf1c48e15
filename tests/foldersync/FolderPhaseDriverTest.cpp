// ctest-label: component
//
// The walks of the folder phases over hand-built record trees: which
// operations they start, in what order and where, how a failure spreads
// into the success flags, and what the finalisation writes to a real
// sync.db. The decision and the operations answer from a small script so
// that each case shows one rule of the walk; the operations themselves and
// the decisions are covered by their own tests and by FolderPassTest.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/Exceptions.h"
#include "foundation/IAbortOperationCheck.h"
#include "foundation/TestAppManager.h"
#include "foundation/TextUtils.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "support/TempHome.h"
#include "support/WideText.h"

namespace {

using ZEV::FolderInformation;
using ZEV::FolderPath;
using ZEV::SynchronizedFolder;
using ZEVTest::N;
using ZEVTest::W;
using FolderPtr = boost::shared_ptr<SynchronizedFolder>;
using SyncDatabase = ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase>;

// Answers the decision from a table by folder name and records every
// operation as "Operation:folder@parent"; an operation succeeds unless the
// folder is listed as failing, and a success clears the folder's bits as
// the recompute after a finished operation would.
class ScriptedDelegate : public ZEV::FolderSynchronizationDelegate {
 public:
  using FolderSynchronizationDelegate::FolderSynchronizationDelegate;

  std::map<std::string, std::uint64_t> bits;
  std::set<std::string> failing;
  std::vector<std::string> calls;

  std::uint64_t GetFolderSynchronizationActions(FolderPath& /*path*/, FolderPtr folder) override {
    const auto found = bits.find(N(folder->GetFolderName()));
    return found == bits.end() ? folder->SyncActions : found->second;
  }

#define SCRIPTED(Operation)                                     \
  bool Operation(FolderPath& path, FolderPtr folder) override { \
    return Run(#Operation, path, folder);                       \
  }
  SCRIPTED(CreateRemoteFolder)
  SCRIPTED(CreateLocalFolder)
  SCRIPTED(MoveLocalFolder)
  SCRIPTED(MoveRemoteFolder)
  SCRIPTED(RenameRemoteFolder)
  SCRIPTED(DeleteLocalFolder)
  SCRIPTED(DeleteRemoteFolder)
  SCRIPTED(RemoveLocalFolder)
  SCRIPTED(CoerseLocalFolderToSelectSync)
  SCRIPTED(CommitLocalFolderSelected)
  SCRIPTED(SetLocalContentFolderSyncable)
  SCRIPTED(SetReadOnlyLocalFolder)
  SCRIPTED(SetTypeLocalFolder)
  SCRIPTED(SetShareLocalFolder)
  SCRIPTED(SetSizeLocalFolder)
  SCRIPTED(PutLocalFolder)
  SCRIPTED(SetLocalFolderParent)
#undef SCRIPTED

 private:
  bool Run(const char* operation, FolderPath& path, const FolderPtr& folder) {
    const std::string name = N(folder->GetFolderName());
    calls.push_back(std::string(operation) + ":" + name + "@" + N(path.back()->GetFolderName()));
    if (failing.count(name) != 0) {
      return false;
    }
    folder->SyncActions = 0;
    bits[name] = 0;
    return true;
  }
};

// Becomes set once it has been asked a given number of times.
class AbortAfter : public ZEV::IAbortOperationCheck {
 public:
  explicit AbortAfter(int answers) : left_(answers) {}
  bool IsAborted() override { return left_-- <= 0; }

 private:
  int left_;
};

FolderInformation FolderState(const std::string& id, const std::string& name,
                              const std::string& parent) {
  FolderInformation folder;
  folder.SetFolderID(W(id));
  folder.SetFolderName(W(name));
  folder.SetParentFolderID(W(parent));
  return folder;
}

class FolderPhaseDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = boost::make_shared<SyncDatabase>(W(dir_.Sub("sync.db")));
    delegate_ = boost::make_shared<ScriptedDelegate>(nullptr, nullptr, database_);
    root_ = Record("root", "", true, true);
    root_->IsRootFolder = true;
  }

  // A record synchronised before, present on the sides asked for, below
  // parent (IDs "L<name>" locally and "S<name>" on the server).
  FolderPtr Record(const std::string& name, const std::string& parent, bool local = true,
                   bool remote = true) {
    auto folder = boost::make_shared<SynchronizedFolder>();
    const FolderInformation l = FolderState("L" + name, name, "L" + parent);
    const FolderInformation s = FolderState("S" + name, name, "S" + parent);
    folder->LocalCheckpoint.SetLastFolder(&l);
    folder->RemoteCheckpoint.SetLastFolder(&s);
    if (local) folder->LocalCheckpoint.SetCurrentFolder(&l);
    if (remote) folder->RemoteCheckpoint.SetCurrentFolder(&s);
    return folder;
  }
  FolderPtr Child(const FolderPtr& parent, const std::string& name, std::uint64_t bits = 0) {
    FolderPtr folder = Record(name, N(parent->GetFolderName()));
    parent->Subfolders.push_back(folder);
    delegate_->bits[name] = bits;
    folder->SyncActions = bits;
    return folder;
  }
  static boost::shared_ptr<ZEV::SynchronizedFile> AddFile(const FolderPtr& folder,
                                                          std::uint64_t bits) {
    auto file = boost::make_shared<ZEV::SynchronizedFile>();
    file->SyncActions = bits;
    folder->Files.push_back(file);
    return file;
  }

  // The folder IDs sync.db holds a correlation for.
  std::set<std::string> Rows() {
    std::set<std::string> ids;
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(dir_.Sub("sync.db").c_str(), &db));
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT FolderID FROM Folders", -1, &statement, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        ids.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
      }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ids;
  }

  static FolderPtr LocalContent(const FolderPtr& folder) {
    FolderInformation local = *folder->LocalCheckpoint.GetCurrentFolder();
    local.SetLocalContent(true);
    folder->LocalCheckpoint.SetCurrentFolder(&local);
    return folder;
  }

  std::string Flags() const {
    std::string text;
    Flags(root_, text);
    return text;
  }
  static void Flags(const FolderPtr& folder, std::string& text) {
    text += N(folder->GetFolderName()) + (folder->SyncSucceeded ? "+ " : "- ");
    for (const FolderPtr& child : folder->Subfolders) {
      Flags(child, text);
    }
  }

  ZEVTest::TempHome dir_;
  ZEVTest::ScopedTestAppManager appManager_;
  boost::shared_ptr<SyncDatabase> database_;
  boost::shared_ptr<ScriptedDelegate> delegate_;
  FolderPtr root_;
  FolderPath path_;
};

TEST_F(FolderPhaseDriverTest, FailedFirstChildLeavesLaterSiblingsAndParentUnfinalised) {
  Child(root_, "A", ZEV::FSA_CreateRemoteFolder);
  Child(root_, "B");
  FolderPtr c = Child(root_, "C");
  Child(c, "D");
  delegate_->failing = {"A"};

  FolderPath path{root_};
  EXPECT_FALSE(delegate_->SynchronizeFolderChanges(path, 0));
  EXPECT_EQ(1u, path.size());
  // D's own level had no failure; everything on the way up from A did.
  EXPECT_EQ("root- A- B- C- D+ ", Flags());

  delegate_->FinalizeSynchronization(path);
  EXPECT_EQ((std::set<std::string>{"LD", "SD"}), Rows());
}

TEST_F(FolderPhaseDriverTest, FinalizationWritesOnlySucceededTwoSidedFoldersAndRollsBackOnFailure) {
  Child(root_, "A");
  FolderPtr b = Child(root_, "B");
  b->SyncSucceeded = false;
  FolderPtr bc = Child(b, "BC");  // visited although its parent is not finalised
  FolderPtr oneSided = Record("E", "root", true, false);
  root_->Subfolders.push_back(oneSided);
  Child(oneSided, "EF");
  FolderPath path{root_};

  // Stops at the fourth record: nothing of the first three stays.
  delegate_->SetAbortCheck(boost::make_shared<AbortAfter>(3));
  EXPECT_THROW(delegate_->FinalizeSynchronization(path), ZEV::OperationAbortedException);
  EXPECT_TRUE(Rows().empty());

  delegate_->SetAbortCheck(boost::make_shared<AbortAfter>(1000));
  delegate_->FinalizeSynchronization(path);
  EXPECT_EQ((std::set<std::string>{"Lroot", "Sroot", "LA", "SA", "LBC", "SBC", "LEF", "SEF"}),
            Rows());
  EXPECT_EQ(nullptr, oneSided->RemoteCheckpoint.GetCurrentFolder());
}

TEST_F(FolderPhaseDriverTest, MoveIsCarriedOutAtItsNewParentOnly) {
  FolderPtr oldParent = Child(root_, "P1");
  FolderPtr newParent = Child(root_, "P2");
  // Moved locally from P1 into P2: the server still has it under P1.
  FolderPtr moved = Record("X", "P2");
  const FolderInformation serverSide = FolderState("SX", "X", "SP1");
  moved->RemoteCheckpoint.SetCurrentFolder(&serverSide);
  moved->RemoteCheckpoint.SetLastFolder(&serverSide);
  oldParent->Subfolders.push_back(moved);
  newParent->Subfolders.push_back(moved);
  delegate_->bits["X"] = ZEV::FSA_MoveRemoteFolder;

  FolderPath path{root_};
  EXPECT_TRUE(delegate_->SynchronizeFolderChanges(path, 0));
  EXPECT_EQ((std::vector<std::string>{"MoveRemoteFolder:X@P2"}), delegate_->calls);
}

// A folder chosen again that the server moved and that is not on the disk: its record follows
// the move and it is put at its new place, never at its old one (where a folder of its name may
// stand, which the move would then carry away). A failed record move puts nothing. One whose
// deselection was taken back still stands on the disk and is put and moved there as before.
TEST_F(FolderPhaseDriverTest, FolderChosenAgainAfterAServerMoveIsPutAtItsNewPlace) {
  const struct {
    bool heldOnDisk;
    bool parentSetFails;
    std::vector<std::string> calls;
  } rows[] = {
      {false, false, {"SetLocalFolderParent:X@P2", "PutLocalFolder:X@P2"}},
      {false, true, {"SetLocalFolderParent:X@P2"}},
      {true, false, {"PutLocalFolder:X@P2"}},
  };
  for (const auto& row : rows) {
    SetUp();
    FolderPtr oldParent = Child(root_, "P1");
    FolderPtr newParent = Child(root_, "P2");
    FolderPtr moved = Record("X", "P1");
    FolderInformation local = *moved->LocalCheckpoint.GetCurrentFolder();
    local.SetSelectedForSync(false);
    if (!row.heldOnDisk) {
      moved->LocalCheckpoint.SetLastFolder(&local);
    }
    local.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, ZEV::FOLDER_PROP_TRUE);
    moved->LocalCheckpoint.SetCurrentFolder(&local);
    const FolderInformation serverSide = FolderState("SX", "X", "SP2");
    moved->RemoteCheckpoint.SetCurrentFolder(&serverSide);
    oldParent->Subfolders.push_back(moved);
    newParent->Subfolders.push_back(moved);
    delegate_->bits["X"] = ZEV::FSA_SelectiveSyncCreate | ZEV::FSA_MoveLocalFolder;
    if (row.parentSetFails) {
      delegate_->failing.insert("X");
    }

    FolderPath path{root_};
    EXPECT_EQ(!row.parentSetFails, delegate_->SynchronizeFolderChanges(path, 0));
    EXPECT_EQ(row.calls, delegate_->calls);
    EXPECT_EQ(row.parentSetFails, moved->CreateFailed);
  }
}

TEST_F(FolderPhaseDriverTest, ServerMoveIntoFolderBeingDeletedLocallyBecomesDeletes) {
  // Q first: its visit is the source visit and must leave the bits alone.
  FolderPtr source = Child(root_, "Q");
  FolderPtr doomed = Child(root_, "P", ZEV::FSA_DeleteLocalFolder);
  FolderPtr moved = Record("X", "Q");  // locally still in Q
  const FolderInformation serverSide = FolderState("SX", "X", "SP");
  moved->RemoteCheckpoint.SetCurrentFolder(&serverSide);
  source->Subfolders.push_back(moved);
  doomed->Subfolders.push_back(moved);
  FolderPtr plain = Child(doomed, "Y", ZEV::FSA_RenameRemoteFolder);
  delegate_->bits["X"] = ZEV::FSA_MoveLocalFolder;

  FolderPath path{root_};
  EXPECT_TRUE(delegate_->SynchronizeFolderChanges(path, 0));
  EXPECT_TRUE(delegate_->calls.empty()) << delegate_->calls.front();
  EXPECT_EQ(static_cast<std::uint64_t>(ZEV::FSA_DeleteLocalFolder | ZEV::FSA_DeleteRemoteFolder),
            moved->SyncActions);
  EXPECT_EQ(0u, plain->SyncActions);
}

TEST_F(FolderPhaseDriverTest, ChangePhaseClearsVanishedFoldersAndCorrelatesNewPairs) {
  FolderPtr gone = Record("G", "root", false, false);
  root_->Subfolders.push_back(gone);
  gone->Subfolders.push_back(Record("GC", "G"));
  FolderPtr pair = Child(root_, "N", ZEV::FSA_CorrelateFolders);
  database_->CorrelateFolders(FolderState("LG", "G", "Lroot"), FolderState("SG", "G", "Sroot"));
  ASSERT_EQ((std::set<std::string>{"LG", "SG"}), Rows());

  FolderPath path{root_};
  EXPECT_TRUE(delegate_->SynchronizeFolderChanges(path, 0));
  EXPECT_TRUE(gone->IsClear());
  EXPECT_TRUE(gone->Subfolders.empty());
  EXPECT_TRUE(gone->SyncSucceeded);
  EXPECT_EQ((std::set<std::string>{"LN", "SN"}), Rows());
  EXPECT_EQ(0u, pair->SyncActions);
  EXPECT_EQ(L"", pair->LocalCheckpoint.GetLastFolder()->GetFolderVersionID());
}

struct DeleteCase {
  const char* name;
  std::uint64_t folderBits;
  std::uint64_t fileBits;       // of a file in the folder; 0 for none
  std::uint64_t subfolderBits;  // of a subfolder; its own file has pendingBelow
  std::uint64_t pendingBelow;
  bool fails;
  std::vector<std::string> calls;
  bool result;
  std::string flags;
};

const DeleteCase kDeleteCases[] = {
    {"a deleted folder's subtree is not visited",
     ZEV::FSA_DeleteRemoteFolder,
     0,
     ZEV::FSA_DeleteRemoteFolder,
     0,
     false,
     {"DeleteRemoteFolder:A@A"},
     true,
     "root+ A+ S+ Z+ "},
    {"an upload pending below refuses the local delete; the subtree is still visited",
     ZEV::FSA_DeleteLocalFolder,
     0,
     ZEV::FSA_DeleteLocalFolder,
     ZEV::FSA_UploadNewFile,
     false,
     {},
     false,
     "root- A- S- Z- "},
    {"a download into a folder deleted locally refuses the server delete",
     ZEV::FSA_DeleteRemoteFolder,
     ZEV::FSA_DownloadNewFile,
     0,
     0,
     false,
     {},
     false,
     "root- A- S+ Z- "},
    {"a changed server file refuses the server delete too",
     ZEV::FSA_DeleteRemoteFolder,
     ZEV::FSA_DownloadModifiedFile | ZEV::FSA_RenameLocalFile,
     0,
     0,
     false,
     {},
     false,
     "root- A- S+ Z- "},
    {"renames, moves and capabilities of known files do not hold up a server delete",
     ZEV::FSA_DeleteRemoteFolder,
     ZEV::FSA_RenameLocalFile | ZEV::FSA_MoveLocalFile | ZEV::FSA_SetCapabilitiesLocalFile,
     0,
     0,
     false,
     {"DeleteRemoteFolder:A@A"},
     true,
     "root+ A+ S+ Z+ "},
    {"the same file changes hold up a local delete",
     ZEV::FSA_DeleteLocalFolder,
     ZEV::FSA_RenameLocalFile,
     0,
     0,
     false,
     {},
     false,
     "root- A- S+ Z- "},
    {"a folder never created on the server is not deleted",
     ZEV::FSA_DeleteLocalFolder | ZEV::FSA_CreateRemoteFolder,
     0,
     0,
     0,
     false,
     {},
     false,
     "root- A- S+ Z- "},
    {"a failed delete fails the phase and visits the subtree",
     ZEV::FSA_DeleteLocalFolder,
     0,
     ZEV::FSA_DeleteLocalFolder,
     0,
     true,
     {"DeleteLocalFolder:A@A", "DeleteLocalFolder:S@S"},
     false,
     "root- A- S+ Z- "},
};

TEST_F(FolderPhaseDriverTest, DeleteTable) {
  for (const DeleteCase& c : kDeleteCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    FolderPtr a = Child(root_, "A", c.folderBits);
    if (c.fileBits != 0) AddFile(a, c.fileBits);
    FolderPtr sub = Child(a, "S", c.subfolderBits);
    if (c.pendingBelow != 0) AddFile(sub, c.pendingBelow);
    Child(root_, "Z");
    if (c.fails) delegate_->failing = {"A"};

    FolderPath path{root_};
    EXPECT_EQ(c.result, delegate_->SynchronizeFolderDeletes(path));
    EXPECT_EQ(c.calls, delegate_->calls);
    EXPECT_EQ(c.flags, Flags());
    EXPECT_EQ(1u, path.size());
  }
}

TEST_F(FolderPhaseDriverTest, RemovalsGoDeepestFirstAndLocalContentIsCoercedBackToSelected) {
  FolderPtr a = Child(root_, "A", ZEV::FSA_SelectiveSyncDelete);
  Child(a, "AB", ZEV::FSA_SelectiveSyncDelete);
  FolderPtr kept = Child(root_, "K", ZEV::FSA_SelectiveSyncDelete);
  kept->Subfolders.push_back(LocalContent(Record("KC", "K")));

  FolderPath path{root_};
  EXPECT_FALSE(delegate_->SynchronizeFolderDeletes(path));
  EXPECT_EQ((std::vector<std::string>{"RemoveLocalFolder:AB@A", "RemoveLocalFolder:A@root",
                                      "CoerseLocalFolderToSelectSync:K@K"}),
            delegate_->calls);
  EXPECT_FALSE(kept->SyncSucceeded);
  EXPECT_FALSE(root_->SyncSucceeded);
}

// A folder being deselected holds on the disk a subfolder the server moved elsewhere, and there
// the subfolder leaves the selection too (its deselection is still pending): its move is never
// carried out, and it leaves the disk with the folder, whose removal no longer waits for it. One
// that stays on the disk at its new place (the analysis took its deselection off), or that holds
// a file with work pending, still holds the removal.
TEST_F(FolderPhaseDriverTest, RemovalTakesASubfolderTheServerMovedThatLeavesTheSelectionToo) {
  const struct {
    const char* name;
    bool deselectionPending;
    std::uint64_t fileBits;
    std::vector<std::string> calls;
  } rows[] = {
      {"leaves the selection", true, 0, {"RemoveLocalFolder:P@root"}},
      {"stays on the disk", false, 0, {}},
      {"leaves, with an upload pending", true, ZEV::FSA_UploadModifiedFile, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    FolderPtr removed = Child(root_, "P", ZEV::FSA_SelectiveSyncDelete);
    FolderPtr moved = Record("X", "P");
    FolderInformation local = *moved->LocalCheckpoint.GetCurrentFolder();
    local.SetSelectedForSync(true);
    if (row.deselectionPending) {
      local.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, ZEV::FOLDER_PROP_TRUE);
    }
    moved->LocalCheckpoint.SetCurrentFolder(&local);
    const FolderInformation serverSide = FolderState("SX", "X", "SQ");
    moved->RemoteCheckpoint.SetCurrentFolder(&serverSide);
    removed->Subfolders.push_back(moved);
    delegate_->bits["X"] = ZEV::FSA_MoveLocalFolder | ZEV::FSA_LocalFolderMetaChange;
    if (row.fileBits != 0) AddFile(moved, row.fileBits);

    FolderPath path{root_};
    EXPECT_EQ(!row.calls.empty(), delegate_->SynchronizeFolderDeletes(path));
    EXPECT_EQ(row.calls, delegate_->calls);
  }
}

TEST_F(FolderPhaseDriverTest, FailedCoercionStopsItsDescentAndFailsThePhase) {
  FolderPtr a = LocalContent(Child(root_, "A", ZEV::FSA_SelectiveSyncDelete));
  LocalContent(Child(a, "AB", ZEV::FSA_SelectiveSyncDelete));
  FolderPtr b = LocalContent(Child(root_, "B", ZEV::FSA_SelectiveSyncDelete));
  delegate_->failing = {"A"};

  FolderPath path{root_};
  EXPECT_FALSE(delegate_->ExecuteFolderCoersionToSelectiveSyncs(path));
  EXPECT_EQ((std::vector<std::string>{"CoerseLocalFolderToSelectSync:A@A",
                                      "CoerseLocalFolderToSelectSync:B@B"}),
            delegate_->calls);
}

TEST_F(FolderPhaseDriverTest, FailedCommitStopsTheCommitsBelowItAndFailsThePhase) {
  FolderPtr a = Child(root_, "A", ZEV::FSA_SelectiveSyncCreateCommit);
  Child(a, "AB", ZEV::FSA_SelectiveSyncCreateCommit);
  // Refused: the create on the server is still to come. Its subtree goes on.
  FolderPtr refused =
      Child(root_, "R", ZEV::FSA_SelectiveSyncCreateCommit | ZEV::FSA_CreateRemoteFolder);
  Child(refused, "RB", ZEV::FSA_SelectiveSyncCreateCommit);
  FolderPtr busy = Child(root_, "F", ZEV::FSA_SelectiveSyncCreateCommit);
  AddFile(busy, ZEV::FSA_DownloadNewFile);
  delegate_->failing = {"A"};

  FolderPath path{root_};
  EXPECT_FALSE(delegate_->SynchronizeFolderSelectCommits(path));
  EXPECT_EQ((std::vector<std::string>{"CommitLocalFolderSelected:A@A",
                                      "CommitLocalFolderSelected:RB@RB"}),
            delegate_->calls);

  delegate_->failing.clear();
  delegate_->calls.clear();
  a->SyncActions = ZEV::FSA_SelectiveSyncCreateCommit;
  refused->SyncActions = 0;
  busy->Files.clear();
  EXPECT_TRUE(delegate_->SynchronizeFolderSelectCommits(path));
  EXPECT_EQ(
      (std::vector<std::string>{"CommitLocalFolderSelected:A@A", "CommitLocalFolderSelected:AB@AB",
                                "CommitLocalFolderSelected:F@F"}),
      delegate_->calls);
}

struct MetadataCase {
  const char* name;
  bool localExists;
  std::uint64_t bits;
  std::set<std::string> failing;
  std::vector<std::string> calls;
  bool result;
};

const MetadataCase kMetadataCases[] = {
    {"each changed property in order",
     true,
     ZEV::FSA_LocalFolderMetaChange,
     {},
     {"SetReadOnlyLocalFolder:M@root", "SetSizeLocalFolder:M@root"},
     true},
    {"a failure does not stop the later steps",
     true,
     ZEV::FSA_LocalFolderMetaChange,
     {"M"},
     {"SetReadOnlyLocalFolder:M@root", "SetSizeLocalFolder:M@root"},
     false},
    {"nothing without the metadata bit", true, ZEV::FSA_RenameLocalFolder, {}, {}, true},
    {"nothing without a local folder", false, ZEV::FSA_LocalFolderMetaChange, {}, {}, true},
};

TEST_F(FolderPhaseDriverTest, MetadataChangesTable) {
  for (const MetadataCase& c : kMetadataCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    FolderPtr folder = Record("M", "root", c.localExists, true);
    FolderInformation changed = *folder->RemoteCheckpoint.GetCurrentFolder();
    changed.SetReadOnly(true);
    changed.SetFolderSize(L"42");
    folder->RemoteCheckpoint.SetCurrentFolder(&changed);
    folder->SyncActions = c.bits;
    delegate_->failing = c.failing;

    FolderPath path{root_};
    EXPECT_EQ(c.result, delegate_->ProcessFolderMetadataChanges(folder, path));
    EXPECT_EQ(c.calls, delegate_->calls);
  }
}

}  // namespace
