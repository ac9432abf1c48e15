// ctest-label: component
//
// The operations that carry local folder changes to the server, against the
// in-process reference server through the real server hierarchy: the server
// tree, the server mirror and sync.db they leave, their events, and which
// failures end the pass and which only the operation.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "filesync/SyncEngineExceptionHandler.h"
#include "foldersync/FolderOpsSupport.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/ExceptionGeneratorTests.h"
#include "foundation/IConfiguration.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "serverapi/CallFrameworkFixture.h"
#include "serverapi/ServerFileHierarchy.h"
#include "serverapi/WorkspaceTestSession.h"
#include "support/LogLines.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "support/WideText.h"

namespace {

using ZEV::FolderInformation;
using ZEV::FolderPath;
using ZEV::FolderSynchronizationDelegate;
using ZEVTest::FolderPtr;
using ZEVTest::N;
using ZEVTest::Record;
using ZEVTest::State;
using ZEVTest::W;
using Names = std::vector<std::string>;
// The operation column of the table of failed checks below; called through delegate_.get(), as
// boost::shared_ptr has no ->*.
typedef bool (FolderSynchronizationDelegate::*Operation)(FolderPath&, FolderPtr);
using SyncDatabase = ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase>;

// The server side is real here: folders are made, moved and deleted through the server hierarchy.
// The local side is often just a record with an ID "L" + name and no directory; PairedOnDisk is
// for tests whose operation has to change the disk too.
class ServerFolderOpsTest : public ZEVTest::CallFrameworkFixture {
 public:
  // The base comes first, as the workspace session is built on its session_. Both hierarchies are
  // updated before their top-level folders are read for top_, and the delegate exists before it
  // gets its listener, abort check and exception handler.
  void SetUp() override {
    CallFrameworkFixture::SetUp();
    const auto config = ZEV::IConfiguration::RawFactory();
    std::filesystem::create_directories(N(config->GetWorkspaceUserFolderspec()));
    std::filesystem::create_directories(N(config->GetWorkspaceAdminFolderspec()));
    workspace_.reset(new ZEVTest::WorkspaceTestSession(session_));
    std::filesystem::create_directories(dir_.Sub("Tarnwick"));
    local_ = boost::make_shared<ZEV::LocalFileHierarchy>(
        W(dir_.Sub("Tarnwick")), W(dir_.Sub("lwv.db")), W(dir_.Sub("syncid.db")), std::wstring(),
        false);
    local_->Update(nullptr, false);
    server_hierarchy_ =
        boost::make_shared<ZEV::ServerFileHierarchy>(W(dir_.Sub("server.db")), workspace_);
    server_hierarchy_->Update(nullptr, false);
    database_ = boost::make_shared<SyncDatabase>(W(dir_.Sub("sync.db")));
    delegate_ =
        boost::make_shared<FolderSynchronizationDelegate>(local_, server_hierarchy_, database_);
    delegate_->SetStatusListener(listener_);
    delegate_->SetAbortCheck(abort_);
    NewPass();
    const FolderInformation localTop = local_->GetTopLevelFolder();
    const FolderInformation serverTop = server_hierarchy_->GetTopLevelFolder();
    // The last and current states are the same on both sides, so the root itself never looks
    // changed.
    top_ = Record(&localTop, &localTop, &serverTop, &serverTop);
    top_->IsRootFolder = true;
  }

  // Faults are cleared first, so none can strike during the teardown. The delegate goes before the
  // server hierarchy it shares, and both are released before the base takes down its own part.
  void TearDown() override {
    server_->Faults().Clear();
    delegate_.reset();
    server_hierarchy_.reset();
    CallFrameworkFixture::TearDown();
  }

  // A pass starts with a handler of its own, which counts HTTP 500 answers
  // from 0.
  void NewPass() {
    delegate_->SetExceptionHandler(boost::make_shared<ZEV::SyncEngineExceptionHandler>(listener_));
  }

  // A folder made here since the last pass, under the parent record.
  FolderPtr NewHere(const std::wstring& name, const FolderPtr& parent) {
    // Has a current local state and no other, which makes it new on this side. The ID comes from
    // the name, "Docs" giving "LDocs", so a name may be used once per test. Nothing is made on the
    // disk.
    const FolderInformation local =
        State(L"L" + name, parent->LocalCheckpoint.GetCurrentFolder()->GetFolderID(), name);
    const FolderPtr folder = Record(nullptr, &local, nullptr, nullptr);
    parent->Subfolders.push_back(folder);
    return folder;
  }

  // A folder both sides hold, made on the server and paired in sync.db.
  FolderPtr Paired(const std::wstring& name, const FolderPtr& parent) {
    // Made through the delegate's own server hierarchy, so both the server and the mirror hold it.
    // The parent needs a current server state. The local half is made up, without a directory.
    const FolderInformation server =
        server_hierarchy_->CreateFolder(*parent->RemoteCheckpoint.GetCurrentFolder(), name);
    const FolderInformation local =
        State(L"L" + name, parent->LocalCheckpoint.GetCurrentFolder()->GetFolderID(), name);
    database_->CorrelateFolders(local, server);
    const FolderPtr folder = Record(&local, &local, &server, &server);
    parent->Subfolders.push_back(folder);
    return folder;
  }

  // The file "keep.txt" of the local folder "LGone" (as Paired(L"Gone", ...) records it), paired
  // in sync.db with the server's "Skeep" in serverFolderID; the local half is returned.
  ZEV::FileInformation PairKeptFile(const std::wstring& serverFolderID) {
    // Just the two rows in sync.db; no such file is made on the disk or on the server. The server
    // half starts as a copy, so the names agree and the IDs differ.
    ZEV::FileInformation local;
    local.SetFileID(L"Lkeep");
    local.SetFolderID(L"LGone");
    local.SetFileName(L"keep.txt");
    ZEV::FileInformation server = local;
    server.SetFileID(L"Skeep");
    server.SetFolderID(serverFolderID);
    database_->CorrelateFiles(local, server);
    return local;
  }

  // The server deletes the folder, and the pass reads it gone.
  void DeleteOnServer(const FolderPtr& folder) {
    // The delete needs the current state, so that is set to null afterwards. The last state stays
    // and tells that the server once had the folder.
    server_hierarchy_->DeleteFolder(*folder->RemoteCheckpoint.GetCurrentFolder());
    folder->RemoteCheckpoint.SetCurrentFolder(nullptr);
  }

  // A folder both sides hold, made on both and paired in sync.db.
  FolderPtr PairedOnDisk(const std::wstring& name, const FolderPtr& parent) {
    // Here the local ID comes from the local hierarchy, which also makes the directory. The parent
    // must therefore be a real folder as well, such as top_ or another one made by this helper.
    const FolderInformation server =
        server_hierarchy_->CreateFolder(*parent->RemoteCheckpoint.GetCurrentFolder(), name);
    const FolderInformation local =
        local_->CreateFolder(*parent->LocalCheckpoint.GetCurrentFolder(), name);
    database_->CorrelateFolders(local, server);
    const FolderPtr folder = Record(&local, &local, &server, &server);
    parent->Subfolders.push_back(folder);
    return folder;
  }

  // The server's folder tree as a fresh snapshot reads it: "A/", "A/B/", ...
  std::set<std::string> ServerTree() {
    // Each call opens a database of its own, snapshot1.db, snapshot2.db and so on, so the tree
    // comes from the server's answer and not from what an earlier call stored.
    ZEV::ServerFileHierarchy fresh(W(dir_.Sub("snapshot" + std::to_string(++snapshots_) + ".db")),
                                   workspace_);
    fresh.Update(nullptr, false);
    std::set<std::string> tree;
    Collect(fresh, fresh.GetTopLevelFolder(), "", tree);
    return tree;
  }
  // The same tree as the delegate's own server mirror holds it.
  std::set<std::string> MirrorTree() {
    // No Update here: the tree has to show what the operations themselves wrote to the mirror, not
    // what a new read from the server would bring.
    std::set<std::string> tree;
    Collect(*server_hierarchy_, server_hierarchy_->GetTopLevelFolder(), "", tree);
    return tree;
  }

  // The lookup goes by ID alone, so parent and name stay empty. It takes an ID of either side and
  // returns the other one, or "-" without a pair.
  std::string Partner(const std::wstring& id) {
    std::wstring partner;
    return database_->GetCorrelatedFolderID(State(id, L"", L""), partner) ? N(partner) : "-";
  }

  // The rule has no count and holds for 600 seconds, so in practice until Faults().Clear(). It
  // strikes the setup helpers too, since they make folders through the same path; tests arm it
  // after the scenario is built.
  void Fail(int status) {
    ZEVRef::FaultInjector::Rule rule;
    rule.kind = ZEVRef::FaultInjector::Kind::kStatus;
    rule.pathPrefix = "/folders";
    rule.status = status;
    rule.seconds = 600;
    server_->Faults().Add(rule);
  }

  // Declared ahead of the hierarchies and the database whose files lie in it, so it is destroyed
  // after them.
  ZEVTest::TempDir dir_;
  boost::shared_ptr<ZEVTest::WorkspaceTestSession> workspace_;
  boost::shared_ptr<ZEV::LocalFileHierarchy> local_;
  boost::shared_ptr<ZEV::ServerFileHierarchy> server_hierarchy_;
  boost::shared_ptr<SyncDatabase> database_;
  boost::shared_ptr<FolderSynchronizationDelegate> delegate_;
  boost::shared_ptr<ZEVTest::RecordingFolderListener> listener_ =
      boost::make_shared<ZEVTest::RecordingFolderListener>();
  boost::shared_ptr<ZEV::AbortOperationCheck> abort_ =
      boost::make_shared<ZEV::AbortOperationCheck>();
  FolderPtr top_;

 private:
  // Walks down from the folder and adds each child's path with a closing slash, so Inner in Docs
  // gives "Docs/" and "Docs/Inner/". The set makes the order in which a hierarchy lists its
  // children irrelevant.
  static void Collect(ZEV::IFolderHierarchy& hierarchy, const FolderInformation& folder,
                      const std::string& prefix, std::set<std::string>& tree) {
    std::vector<FolderInformation> children;
    hierarchy.GetSubfolders(folder, children);
    for (const FolderInformation& child : children) {
      const std::string path = prefix + N(child.GetFolderName()) + "/";
      tree.insert(path);
      Collect(hierarchy, child, path, tree);
    }
  }
  int snapshots_ = 0;
};

// One folder tree taken through create, rename, move and delete, each step building on the records
// the one before left. After the steps the server's own tree, the mirror and sync.db are compared,
// since an operation has to bring all three along.
TEST_F(ServerFolderOpsTest, LocalChangesReachTheServerTheMirrorAndSyncDb) {
  // Made here: Docs with Inner inside, and Other.
  const FolderPtr docs = NewHere(L"Docs", top_);
  FolderPath topPath{top_};
  ASSERT_TRUE(delegate_->CreateRemoteFolder(topPath, docs));
  const FolderPtr inner = NewHere(L"Inner", docs);
  FolderPath docsPath{top_, docs};
  // Docs had to be created first: a create needs the parent's current server folder, which the
  // first call put into the record.
  ASSERT_TRUE(delegate_->CreateRemoteFolder(docsPath, inner));
  const FolderPtr other = NewHere(L"Other", top_);
  ASSERT_TRUE(delegate_->CreateRemoteFolder(topPath, other));
  const std::set<std::string> created = {"Docs/", "Docs/Inner/", "Other/"};
  EXPECT_EQ(created, ServerTree());
  EXPECT_EQ(created, MirrorTree());
  const std::wstring docsID = docs->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  EXPECT_EQ(N(docsID), Partner(L"LDocs"));
  EXPECT_EQ("LDocs", Partner(docsID));
  EXPECT_EQ(docsID, inner->RemoteCheckpoint.GetCurrentFolder()->GetParentFolderID());
  EXPECT_EQ((Names{"BeforeCreateFolder", "AfterCreateFolder", "BeforeCreateFolder",
                   "AfterCreateFolder", "BeforeCreateFolder", "AfterCreateFolder"}),
            listener_->Names());
  // Events 2 and 3 are the Before and After of the second create, the one inside Docs.
  EXPECT_EQ(docs, listener_->events[2].parent);
  EXPECT_EQ(ZEV::kLocalToRemote, listener_->events[3].direction);

  // Docs renamed here: the server takes the local name as it stands.
  FolderInformation renamed = *docs->LocalCheckpoint.GetCurrentFolder();
  renamed.SetFolderName(L"Papers & Notes");
  docs->LocalCheckpoint.SetCurrentFolder(&renamed);
  ASSERT_TRUE(delegate_->RenameRemoteFolder(topPath, docs));
  EXPECT_EQ(L"Papers & Notes", docs->RemoteCheckpoint.GetCurrentFolder()->GetFolderName());
  // The last state moves on together with the current one, so the rename isn't found again by the
  // next comparison.
  EXPECT_EQ(L"Papers & Notes", docs->RemoteCheckpoint.GetLastFolder()->GetFolderName());
  FolderInformation row;
  ASSERT_TRUE(database_->GetFolderInformation(docsID, row));
  EXPECT_EQ(L"Papers & Notes", row.GetFolderName());

  // Inner moved here into Other: passed by under Papers, moved under Other.
  FolderInformation moved = *inner->LocalCheckpoint.GetCurrentFolder();
  // "LOther" is the ID NewHere gave to Other. The last local state keeps "LDocs", and the record
  // is now listed under both parents.
  moved.SetParentFolderID(L"LOther");
  inner->LocalCheckpoint.SetCurrentFolder(&moved);
  other->Subfolders.push_back(inner);
  listener_->events.clear();
  {
    ZEVTest::LogLines log;
    // This visit comes by way of Docs, the old parent. It has to return false without an event and
    // leave the move to the visit under Other.
    EXPECT_FALSE(delegate_->MoveRemoteFolder(docsPath, inner));
    EXPECT_EQ(1u, log.Containing("Moving remote folder: Detected processing of folder move in "
                                 "source SynchronizedFolder. Aborting  move and returning false.")
                      .size());
  }
  EXPECT_TRUE(listener_->events.empty());
  FolderPath otherPath{top_, other};
  ASSERT_TRUE(delegate_->MoveRemoteFolder(otherPath, inner));
  EXPECT_EQ((Names{"BeforeMoveFolder", "AfterMoveFolder"}), listener_->Names());
  const std::set<std::string> afterMove = {"Papers & Notes/", "Other/", "Other/Inner/"};
  EXPECT_EQ(afterMove, ServerTree());
  EXPECT_EQ(afterMove, MirrorTree());
  const std::wstring innerID = inner->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  // Both halves of the pair get the new parent: the server row the server ID of Other, the local
  // row "LOther".
  ASSERT_TRUE(database_->GetFolderInformation(innerID, row));
  EXPECT_EQ(other->RemoteCheckpoint.GetCurrentFolder()->GetFolderID(), row.GetParentFolderID());
  ASSERT_TRUE(database_->GetFolderInformation(L"LInner", row));
  EXPECT_EQ(L"LOther", row.GetParentFolderID());

  // Papers deleted here; the delete phase passes the path down to it.
  docs->LocalCheckpoint.SetCurrentFolder(nullptr);
  FolderPath deletePath{top_, docs};
  listener_->events.clear();
  ASSERT_TRUE(delegate_->DeleteRemoteFolder(deletePath, docs));
  const std::set<std::string> afterDelete = {"Other/", "Other/Inner/"};
  EXPECT_EQ(afterDelete, ServerTree());
  EXPECT_EQ(afterDelete, MirrorTree());
  EXPECT_EQ("-", Partner(docsID));
  EXPECT_EQ("-", Partner(L"LDocs"));
  // Inner is still listed among the subfolders of docs, but had moved to Other before the delete.
  // Its pair has to outlive the folder it came from.
  EXPECT_EQ(N(innerID), Partner(L"LInner"));
  EXPECT_EQ((Names{"BeforeDeleteFolder", "AfterDeleteFolder"}), listener_->Names());
  // A carried-out delete empties the record and its list of subfolders, and the actions are worked
  // out for that empty state.
  EXPECT_TRUE(docs->IsClear());
  EXPECT_TRUE(docs->Subfolders.empty());
  EXPECT_EQ(delegate_->GetFolderSynchronizationActions(deletePath, docs), docs->SyncActions);
}

// A folder renamed or moved on the disk onto a twin by letter case of a
// folder there: the disk holds both, the server refuses the name, so the
// folder takes a name free on both sides, on the server before it moves.
TEST_F(ServerFolderOpsTest, ARenameOrMoveOntoACaseTwinEndsNumberedOnBothSides) {
  struct Row {
    const char* name;
    bool move;
  };
  const Row rows[] = {{"renamed onto its twin", false}, {"moved beside its twin", true}};
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::wstring tag = std::to_wstring(++n);
    const FolderPtr target = PairedOnDisk(L"P" + tag, top_);
    PairedOnDisk(L"photos", target);
    // For the move the folder starts in a parent of its own, Q2; for the rename it is already in
    // P1 beside "photos".
    const FolderPtr from = r.move ? PairedOnDisk(L"Q" + tag, top_) : target;
    const FolderPtr folder = PairedOnDisk(r.move ? L"Photos" : L"other", from);
    const FolderInformation before = *folder->LocalCheckpoint.GetCurrentFolder();
    // The change is really made on the disk, as the operation will have to rename the directory
    // again to the free name.
    const FolderInformation changed =
        r.move ? local_->MoveFolder(before, *target->LocalCheckpoint.GetCurrentFolder())
               : local_->RenameFolder(before, L"Photos");
    folder->LocalCheckpoint.SetCurrentFolder(&changed);
    // The target is the folder's current local parent in both rows, so the move isn't passed by as
    // a visit under the old parent.
    FolderPath path{top_, target};
    listener_->events.clear();

    EXPECT_TRUE(r.move ? delegate_->MoveRemoteFolder(path, folder)
                       : delegate_->RenameRemoteFolder(path, folder));
    const std::string p = "P" + N(tag) + "/";
    const std::set<std::string> expected = {p, p + "photos/", p + "Photos (1)/"};
    std::set<std::string> underP;
    for (const std::string& entry : ServerTree()) {
      // A test for "starts with". The tree also holds the folders of the other row and the parent
      // Q2, which don't belong to the comparison.
      if (entry.rfind(p, 0) == 0) {
        underP.insert(entry);
      }
    }
    EXPECT_EQ(expected, underP);
    const std::string disk = dir_.Sub("Tarnwick/" + p);
    // The directory is renamed here too, and "Photos" is gone. If only the server took "Photos
    // (1)", the two sides would differ again.
    EXPECT_TRUE(std::filesystem::is_directory(disk + "Photos (1)"));
    EXPECT_TRUE(std::filesystem::is_directory(disk + "photos"));
    EXPECT_FALSE(std::filesystem::exists(disk + "Photos"));
    EXPECT_EQ(L"Photos (1)", folder->RemoteCheckpoint.GetLastFolder()->GetFolderName());
    EXPECT_EQ(L"Photos (1)", folder->LocalCheckpoint.GetLastFolder()->GetFolderName());
    const std::wstring serverID = folder->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
    FolderInformation row;
    ASSERT_TRUE(database_->GetFolderInformation(serverID, row));
    EXPECT_EQ(L"Photos (1)", row.GetFolderName());
    EXPECT_EQ(target->RemoteCheckpoint.GetCurrentFolder()->GetFolderID(), row.GetParentFolderID());
    // The local ID from before the change still leads to the server folder: the new name didn't
    // cost the folder its pair.
    EXPECT_EQ(N(serverID), Partner(before.GetFolderID()));
  }
}

using Scenario = ZEVTest::Scenario;
using OperationRow = ZEVTest::OperationRow<ServerFolderOpsTest, std::wstring>;

// Shared by three tests, which is why the setups take the fixture as an argument and capture
// nothing. A row names the operation, its Before and Error events, the test point and a scenario
// that calls for this operation.
std::vector<OperationRow> OperationRows() {
  return {
      {"CreateRemoteFolder", &FolderSynchronizationDelegate::CreateRemoteFolder,
       "BeforeCreateFolder", "CreateFolderError", ZEV::GEN_CREATEREMOTEFOLDER,
       [](ServerFolderOpsTest& t, const std::wstring& tag) {
         return Scenario{{t.top_}, t.NewHere(L"New" + tag, t.top_)};
       }},
      {"RenameRemoteFolder", &FolderSynchronizationDelegate::RenameRemoteFolder,
       "BeforeRenameFolder", "RenameFolderError", ZEV::GEN_RENAMEREMOTEFOLDER,
       [](ServerFolderOpsTest& t, const std::wstring& tag) {
         const FolderPtr folder = t.Paired(L"Old" + tag, t.top_);
         // Renamed in the current local state alone; the server still holds the old name, and the
         // operation has to carry the new one there.
         FolderInformation local = *folder->LocalCheckpoint.GetCurrentFolder();
         local.SetFolderName(L"Renamed" + tag);
         folder->LocalCheckpoint.SetCurrentFolder(&local);
         return Scenario{{t.top_}, folder};
       }},
      {"MoveRemoteFolder", &FolderSynchronizationDelegate::MoveRemoteFolder, "BeforeMoveFolder",
       "MoveFolderError", ZEV::GEN_MOVEREMOTEFOLDER,
       [](ServerFolderOpsTest& t, const std::wstring& tag) {
         const FolderPtr from = t.Paired(L"From" + tag, t.top_);
         const FolderPtr to = t.Paired(L"To" + tag, t.top_);
         const FolderPtr folder = t.Paired(L"Moving" + tag, from);
         FolderInformation local = *folder->LocalCheckpoint.GetCurrentFolder();
         // Only the parent ID in the record changes. The path below ends at `to`, so the call
         // plays the visit under the new parent.
         local.SetParentFolderID(to->LocalCheckpoint.GetCurrentFolder()->GetFolderID());
         folder->LocalCheckpoint.SetCurrentFolder(&local);
         return Scenario{{t.top_, to}, folder};
       }},
      {"DeleteRemoteFolder", &FolderSynchronizationDelegate::DeleteRemoteFolder,
       "BeforeDeleteFolder", "DeleteFolderError", ZEV::GEN_DELETEREMOTEFOLDER,
       [](ServerFolderOpsTest& t, const std::wstring& tag) {
         const FolderPtr folder = t.Paired(L"Doomed" + tag, t.top_);
         // A last local state without a current one reads as a folder deleted here.
         folder->LocalCheckpoint.SetCurrentFolder(nullptr);
         return Scenario{{t.top_, folder}, folder};
       }},
  };
}

// A folder made anew for a server folder that is gone takes the place of the
// gone one in sync.db. The pair of a subfolder gone with it goes too; that of
// one the server moved out first stays as it was, for its move to carry on.
TEST_F(ServerFolderOpsTest, AFolderMadeAnewReplacesThePairOfTheGoneServerFolder) {
  const FolderPtr folder = Paired(L"Gone", top_);
  const FolderPtr goneWithIt = Paired(L"In", folder);
  const FolderPtr movedOut = Paired(L"Out", folder);
  const std::wstring goneID = folder->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  const std::wstring inID = goneWithIt->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  const std::wstring outID = movedOut->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  // Moved out before Gone is deleted, since the delete takes along whatever is still inside. In
  // stays and goes with it.
  const FolderInformation out = server_hierarchy_->MoveFolder(
      *movedOut->RemoteCheckpoint.GetCurrentFolder(), *top_->RemoteCheckpoint.GetCurrentFolder());
  movedOut->RemoteCheckpoint.SetCurrentFolder(&out);
  server_hierarchy_->DeleteFolder(*folder->RemoteCheckpoint.GetCurrentFolder());
  folder->RemoteCheckpoint.SetCurrentFolder(nullptr);
  // The record of In has to show the loss as well, as a pass that reads the server again would
  // find it.
  goneWithIt->RemoteCheckpoint.SetCurrentFolder(nullptr);
  FolderPath path{top_};
  ASSERT_TRUE(delegate_->CreateRemoteFolder(path, folder));
  const std::wstring madeID = folder->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  EXPECT_NE(goneID, madeID);
  EXPECT_EQ(N(madeID), Partner(L"LGone"));
  EXPECT_EQ("LGone", Partner(madeID));
  EXPECT_EQ("-", Partner(goneID));
  EXPECT_EQ("-", Partner(inID));
  EXPECT_EQ("-", Partner(L"LIn"));
  EXPECT_EQ(N(outID), Partner(L"LOut"));
  FolderInformation row;
  ASSERT_TRUE(database_->GetFolderInformation(outID, row));
  // Both rows of Out still name the former parent. The current server state is in the root, so the
  // move still shows as a difference and can be carried out here later.
  EXPECT_EQ(goneID, row.GetParentFolderID());
  ASSERT_TRUE(database_->GetFolderInformation(L"LOut", row));
  EXPECT_EQ(L"LGone", row.GetParentFolderID());
}

// The file pairs of the gone folder come back under the new pair: a pass that
// ends before its file half leaves the next one to read them there.
TEST_F(ServerFolderOpsTest, AFolderMadeAnewKeepsTheFilePairsOfTheGoneServerFolder) {
  const FolderPtr folder = Paired(L"Gone", top_);
  const std::wstring goneID = folder->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  const ZEV::FileInformation local = PairKeptFile(goneID);
  DeleteOnServer(folder);
  FolderPath path{top_};
  ASSERT_TRUE(delegate_->CreateRemoteFolder(path, folder));
  const std::wstring madeID = folder->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  ZEV::FileInformation row;
  ASSERT_TRUE(database_->GetFileInformation(L"Skeep", row));
  // Only the server row changes its folder, from the ID of the gone folder to that of the new one.
  // The local folder is the same as before, so the local row stays under "LGone".
  EXPECT_EQ(N(madeID), N(row.GetFolderID()));
  ASSERT_TRUE(database_->GetFileInformation(L"Lkeep", row));
  EXPECT_EQ("LGone", N(row.GetFolderID()));
  std::wstring partner;
  ASSERT_TRUE(database_->GetCorrelatedFileID(local, partner));
  EXPECT_EQ("Skeep", N(partner));
}

// While the server makes a folder anew for one that is gone, sync.db holds
// the pairs of the gone folder, of a subfolder gone with it and of their
// files, as a process ended there would leave them: the next pass reads the
// server's delete of what nobody changed there, not files new here to send
// up again beside copies the server keeps elsewhere. Once the server has
// answered, the pairs are under the new folder.
TEST_F(ServerFolderOpsTest, PairsOfTheGoneFolderStandUntilTheServerHasMadeItAnew) {
  const FolderPtr folder = Paired(L"Gone", top_);
  const FolderPtr goneWithIt = Paired(L"In", folder);
  const std::wstring goneID = folder->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  const std::wstring inID = goneWithIt->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  const ZEV::FileInformation local = PairKeptFile(goneID);
  DeleteOnServer(folder);
  goneWithIt->RemoteCheckpoint.SetCurrentFolder(nullptr);
  // Holds the one request that makes the folder, for up to a minute, so that sync.db can be read
  // while the server has not yet answered. With a count of 1 any later request goes through.
  ZEVRef::FaultInjector::Rule hold;
  hold.kind = ZEVRef::FaultInjector::Kind::kDelay;
  hold.pathPrefix = "/folders";
  hold.delayMs = 60000;
  hold.count = 1;
  server_->Faults().Add(hold);
  // Written by the thread and read only after the join, so it needs no lock.
  bool made = false;
  // The create blocks on the held request, so it has to run beside the thread that looks at
  // sync.db and then releases it.
  std::thread pass([&] {
    FolderPath path{top_};
    made = delegate_->CreateRemoteFolder(path, folder);
  });
  const bool held = ZEVTest::WaitFor([&] { return server_->RequestsHeld() == 1; });
  // An expectation and not an assertion: leaving the test here would destroy a thread that hasn't
  // been joined, which ends the whole process. The release and the join below run in either case.
  EXPECT_TRUE(held);
  if (held) {
    // What another process reads now: what this one has committed.
    SyncDatabase other(W(dir_.Sub("sync.db")));
    // All three pairs still lead to the old IDs. Had the operation dropped them before asking the
    // server, this second connection would find them missing.
    std::wstring partner;
    EXPECT_TRUE(other.GetCorrelatedFolderID(State(L"LGone", L"", L""), partner));
    EXPECT_EQ(N(goneID), N(partner));
    EXPECT_TRUE(other.GetCorrelatedFolderID(State(L"LIn", L"", L""), partner));
    EXPECT_EQ(N(inID), N(partner));
    EXPECT_TRUE(other.GetCorrelatedFileID(local, partner));
    EXPECT_EQ("Skeep", N(partner));
  }
  server_->ReleaseHeldRequests();
  pass.join();
  ASSERT_TRUE(made);
  const std::wstring madeID = folder->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  // After the answer the new pair is in place, the gone ID has none, and the file pair hangs under
  // the new server folder.
  EXPECT_EQ(N(madeID), Partner(L"LGone"));
  EXPECT_EQ("-", Partner(goneID));
  ZEV::FileInformation row;
  ASSERT_TRUE(database_->GetFileInformation(L"Skeep", row));
  EXPECT_EQ(N(madeID), N(row.GetFolderID()));
  std::wstring partner;
  ASSERT_TRUE(database_->GetCorrelatedFileID(local, partner));
  EXPECT_EQ("Skeep", N(partner));
}

// Runs each fault against each of the four operations. In all of them the Before and Error events
// come out and the server and the mirror stay unchanged; the kinds differ in whether the exception
// goes on to the caller.
TEST_F(ServerFolderOpsTest, FailuresEndTheOperationOrThePassByKind) {
  // kFalse means that this operation failed and the pass goes on. kRethrown means that the
  // exception leaves the operation, so the pass can't continue.
  enum class Outcome { kFalse, kRethrown };
  struct Fault {
    const char* name;
    std::function<void(ServerFolderOpsTest&, const OperationRow&)> arm;
    Outcome outcome;
    const char* error;  // the class the Error event carries
  };
  // Kept outside the lambda that arms it, since the fault has to last through the call that
  // follows. The reset after the call ends it.
  std::unique_ptr<ZEVTest::InjectedFault> injected;
  const auto inject = [&](int code) {
    return [&injected, code](ServerFolderOpsTest&, const OperationRow& row) {
      injected.reset(new ZEVTest::InjectedFault(row.testPoint, code));
    };
  };
  // What concerns the sign-in or the connection as a whole is rethrown, since the next operation
  // would meet it too. A 502 answer counts among these and is reported as a lost connection. A
  // time-out, a 403 or a single 500 fails only the operation.
  const Fault faults[] = {
      {"a fault injected at the test point", inject(4), Outcome::kFalse,
       "ZEV::LocalFileIOException"},
      {"a time-out", inject(12002), Outcome::kFalse, "ZEV::InternetTimeout"},
      {"a refused sign-in", inject(401), Outcome::kRethrown, "ZEV::AuthenticationFailedException"},
      {"a lost connection", inject(12029), Outcome::kRethrown, "ZEV::InternetConnectionFailure"},
      {"a gateway that lost the server",
       [](ServerFolderOpsTest& t, const OperationRow&) { t.Fail(502); }, Outcome::kRethrown,
       "ZEV::InternetConnectionFailure"},
      {"an HTTP 500 answer", [](ServerFolderOpsTest& t, const OperationRow&) { t.Fail(500); },
       Outcome::kFalse, "ZEV::ServerException"},
      {"a forbidden change", inject(403), Outcome::kFalse, "ZEV::ForbiddenException"},
  };
  int tags = 0;
  for (const OperationRow& row : OperationRows()) {
    SCOPED_TRACE(row.name);
    {
      SCOPED_TRACE("an abort found at the abort check");
      Scenario s = row.setUp(*this, std::to_wstring(++tags));
      // Read after setUp, because making the scenario's folders on the server moves the revision
      // on.
      const auto revision = server_->WorkspaceRevision(kUser);
      listener_->events.clear();
      abort_->SetAborted(true);
      EXPECT_THROW((delegate_.get()->*row.operation)(s.path, s.folder),
                   ZEV::OperationAbortedException);
      abort_->SetAborted(false);
      EXPECT_EQ(Names{row.error}, listener_->Names());
      EXPECT_EQ(revision, server_->WorkspaceRevision(kUser));
    }
    for (const Fault& fault : faults) {
      SCOPED_TRACE(fault.name);
      // A new handler for each fault starts the count of HTTP 500 answers at 0, so none of these
      // runs can come near the limit of ten.
      NewPass();
      Scenario s = row.setUp(*this, std::to_wstring(++tags));
      // Any change to the workspace moves its revision on.
      const auto revision = server_->WorkspaceRevision(kUser);
      const auto mirror = MirrorTree();
      listener_->events.clear();
      // Armed only now: setUp itself makes folders on the server and would run into the fault.
      fault.arm(*this, row);
      // Both outcomes go through the same block: a return is checked to be false, an exception is
      // checked by class, and the flag is compared with the expected outcome below.
      bool rethrown = false;
      try {
        EXPECT_FALSE((delegate_.get()->*row.operation)(s.path, s.folder));
      } catch (const std::exception& e) {
        rethrown = true;
        EXPECT_EQ(fault.error, N(ZEV::TypeName(e)));
      }
      // Both kinds are switched off without asking which one was armed; resetting an empty pointer
      // does nothing.
      injected.reset();
      server_->Faults().Clear();
      EXPECT_EQ(fault.outcome == Outcome::kRethrown, rethrown);
      ASSERT_EQ((Names{row.before, row.error}), listener_->Names());
      EXPECT_EQ(fault.error, listener_->events[1].error);
      EXPECT_EQ(ZEV::kLocalToRemote, listener_->events[1].direction);
      EXPECT_EQ(revision, server_->WorkspaceRevision(kUser));
      EXPECT_EQ(mirror, MirrorTree());
    }
  }
}

// There is no NewPass in the loop, so one handler counts all ten answers. Nine come back as false
// and the tenth is thrown.
TEST_F(ServerFolderOpsTest, TheTenthHTTP500OfAPassEndsIt) {
  const std::vector<OperationRow> rows = OperationRows();
  for (int call = 1; call <= 10; ++call) {
    SCOPED_TRACE(call);
    // Turns through the four operations, starting with the rename: calls 1 to 4 take rename, move,
    // delete and create, and call 10 is a move. So the count belongs to the pass and not to an
    // operation.
    const OperationRow& row = rows[static_cast<size_t>(call) % rows.size()];
    Scenario s = row.setUp(*this, L"x" + std::to_wstring(call));
    listener_->events.clear();
    Fail(500);
    if (call < 10) {
      EXPECT_FALSE((delegate_.get()->*row.operation)(s.path, s.folder)) << row.name;
    } else {
      EXPECT_THROW((delegate_.get()->*row.operation)(s.path, s.folder), ZEV::ServerException)
          << row.name;
    }
    // Cleared in each round, as the next setUp has to make its folders on the server.
    server_->Faults().Clear();
    EXPECT_EQ((Names{row.before, row.error}), listener_->Names());
  }
}

TEST_F(ServerFolderOpsTest, AFullFolderRefusesEveryCreateWithoutEndingThePass) {
  FolderPath path{top_};
  {
    ZEVTest::InjectedFault full(ZEV::GEN_CREATEREMOTEFOLDER, 12);
    // Twelve calls are more than the ten HTTP 500 answers that end a pass. If these refusals
    // counted, one of the calls would throw.
    for (int call = 0; call < 12; ++call) {
      SCOPED_TRACE(call);
      listener_->events.clear();
      EXPECT_FALSE(
          delegate_->CreateRemoteFolder(path, NewHere(L"Full" + std::to_wstring(call), top_)));
      ASSERT_EQ((Names{"BeforeCreateFolder", "CreateFolderError"}), listener_->Names());
      EXPECT_EQ(16150u, listener_->events[1].serverCode);
    }
  }
  // None of them counted: nine ordinary HTTP 500 answers still leave the pass going.
  Fail(500);
  for (int call = 0; call < 9; ++call) {
    EXPECT_FALSE(
        delegate_->CreateRemoteFolder(path, NewHere(L"Busy" + std::to_wstring(call), top_)));
  }
  // The tenth ordinary answer ends the pass. Together with the nine before it this fixes the count
  // at 0 when the loop began: had a single refusal counted, the throw would have come earlier.
  EXPECT_THROW(delegate_->CreateRemoteFolder(path, NewHere(L"Last", top_)), ZEV::ServerException);
  server_->Faults().Clear();
  EXPECT_EQ(std::set<std::string>{}, ServerTree());
}

TEST_F(ServerFolderOpsTest, AnUnreachableServerEndsThePass) {
  const FolderPtr folder = Paired(L"Docs", top_);
  FolderInformation local = *folder->LocalCheckpoint.GetCurrentFolder();
  local.SetFolderName(L"Renamed");
  folder->LocalCheckpoint.SetCurrentFolder(&local);
  // Stopped only after Paired has made the folder there. What fails is the connection itself,
  // without an injected fault.
  server_->Stop();
  FolderPath path{top_};
  EXPECT_THROW(delegate_->RenameRemoteFolder(path, folder), ZEV::InternetConnectionFailure);
  EXPECT_EQ((Names{"BeforeRenameFolder", "RenameFolderError"}), listener_->Names());
  // The record still holds the server's old name, so the rename stays visible as a difference.
  EXPECT_EQ(L"Docs", folder->RemoteCheckpoint.GetCurrentFolder()->GetFolderName());
}

// A connection that closes inside the server's answer is no unreachable
// server: the operation fails without a retry and the pass goes on.
TEST_F(ServerFolderOpsTest, AnAnswerCutOffFailsOnlyTheOperation) {
  const struct {
    const char* name;
    std::uint64_t bytes;
  } cuts[] = {{"before the first byte of the answer", 0}, {"inside the answer", 20}};
  int tags = 0;
  for (const OperationRow& row : OperationRows()) {
    SCOPED_TRACE(row.name);
    for (const auto& cut : cuts) {
      SCOPED_TRACE(cut.name);
      NewPass();
      Scenario s = row.setUp(*this, L"c" + std::to_wstring(++tags));
      listener_->events.clear();
      ZEVRef::FaultInjector::Rule rule;
      rule.kind = ZEVRef::FaultInjector::Kind::kDrop;
      rule.pathPrefix = "/folders";
      rule.bytes = cut.bytes;
      // Just one request is cut off. A retry would reach the server and succeed, the operation
      // would return true and the check below would fail; so the count of 1 is what shows that
      // nothing is retried.
      rule.count = 1;
      server_->Faults().Add(rule);
      try {
        EXPECT_FALSE((delegate_.get()->*row.operation)(s.path, s.folder));
      } catch (const std::exception& e) {
        // Caught and reported here, so the remaining operations and cuts still run.
        ADD_FAILURE() << "the pass ended with " << N(ZEV::TypeName(e));
      }
      server_->Faults().Clear();
      ASSERT_EQ((Names{row.before, row.error}), listener_->Names());
      EXPECT_EQ("ZEV::InternetException", listener_->events[1].error);
    }
  }
}

// The counterpart of the local checks: one line in the log, a false return and no Error event.
// Create has raised its Before event by then, the other three have raised nothing.
TEST_F(ServerFolderOpsTest, FailedChecksAndTheirLines) {
  struct Case {
    const char* name;
    Operation operation;
    std::function<Scenario()> setUp;
    std::string line;
    Names events;
  };
  const FolderInformation server = State(L"sX", L"0", L"X");
  const FolderInformation local = State(L"LX", L"", L"X");
  const std::vector<Case> cases = {
      {"create under a parent the server does not have",
       &FolderSynchronizationDelegate::CreateRemoteFolder,
       [&] {
         // The parent is known here but has no server state, as if its own create had failed; a
         // subfolder can't be made on the server without it.
         const FolderPtr parent = Record(&local, &local, nullptr, nullptr);
         return Scenario{{top_, parent}, Record(nullptr, &local, nullptr, nullptr)};
       },
       "Remote parent folder does not exist for CreateRemoteFolder operation.",
       {"BeforeCreateFolder"}},
      {"create of a folder gone here",
       &FolderSynchronizationDelegate::CreateRemoteFolder,
       [&] {
         return Scenario{{top_}, Record(nullptr, nullptr, nullptr, nullptr)};
       },
       "Local folder does not exist for CreateRemoteFolder operation.",
       {"BeforeCreateFolder"}},
      {"rename without either side: the local side first",
       &FolderSynchronizationDelegate::RenameRemoteFolder,
       [&] {
         // Both sides are missing, so either check could fail. The expected line fixes the order:
         // the local side is looked at first.
         return Scenario{{top_}, Record(nullptr, nullptr, nullptr, nullptr)};
       },
       "Local folder does not exist for RenameRemoteFolder operation.",
       {}},
      {"rename of a folder the server lost",
       &FolderSynchronizationDelegate::RenameRemoteFolder,
       [&] {
         return Scenario{{top_}, Record(&local, &local, &server, nullptr)};
       },
       "Remote folder does not exist for RenameRemoteFolder operation.",
       {}},
      {"move of a folder the server lost",
       &FolderSynchronizationDelegate::MoveRemoteFolder,
       [&] {
         FolderInformation here = local;
         // The current local parent has to be the folder at the end of the path. With another
         // parent this would be a visit under the old one, which is passed by with a different
         // line.
         here.SetParentFolderID(top_->LocalCheckpoint.GetCurrentFolder()->GetFolderID());
         return Scenario{{top_}, Record(&local, &here, &server, nullptr)};
       },
       "Remote folder does not exist for MoveRemoteFolder operation.",
       {}},
      {"delete of a folder the server lost",
       &FolderSynchronizationDelegate::DeleteRemoteFolder,
       [&] {
         // Deleted here and gone from the server as well, so there is nothing to send.
         const FolderPtr folder = Record(&local, nullptr, &server, nullptr);
         return Scenario{{top_, folder}, folder};
       },
       "Remote folder does not exist for DeleteRemoteFolder operation.",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s = c.setUp();
    listener_->events.clear();
    ZEVTest::LogLines log;
    EXPECT_FALSE((delegate_.get()->*c.operation)(s.path, s.folder));
    EXPECT_EQ(c.events, listener_->Names());
    EXPECT_EQ(1u, log.Containing(c.line).size());
  }
  // None of the cases made a folder on the server.
  EXPECT_EQ(std::set<std::string>{}, ServerTree());
}

}  // namespace
