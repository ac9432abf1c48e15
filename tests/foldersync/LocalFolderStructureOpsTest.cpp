// ctest-label: component
//
// The operations that make the local folder structure follow the server, on
// a real workspace, local view and sync.db: what each leaves on disk, in the
// local view and in sync.db, which events it raises, and how the one
// operation frame treats a failed check, an abort, an injected fault and
// other failures in every one of them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foldersync/LocalFolderOpsFixture.h"
#include "foundation/ExceptionGeneratorTests.h"
#include "support/LogLines.h"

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
// A pointer to member lets a table row name the operation under test. It is called as
// (delegate_.get()->*operation)(path, folder): boost::shared_ptr has no ->* of its own, hence the
// get(). The path goes by non-const reference, so each call needs a named FolderPath that outlives
// it.
typedef bool (FolderSynchronizationDelegate::*Operation)(FolderPath&, FolderPtr);

// Both helpers leave the folder in the Subfolders of two parents, the one it came from and the one
// it went to, so a walk over the records would meet it twice. Which of the two visits a test plays
// is decided by the last entry of the FolderPath it passes.
class LocalFolderStructureOpsTest : public ZEVTest::LocalFolderOpsFixture {
 public:
  // A folder the server moved from `from` to `to`; the disk has it in `from`.
  FolderPtr MovedOnServer(const std::string& name, const FolderPtr& from, const FolderPtr& to) {
    // Synced takes a path relative to the workspace, and only the parent's own name is put in
    // front, so `from` has to lie directly below the workspace root. Synced also files the record
    // under `from`.
    const FolderPtr folder =
        Synced(N(from->LocalCheckpoint.GetCurrentFolder()->GetFolderName()) + "/" + name, from);
    // The change is made on a copy and stored as the current server state alone. The last server
    // state and the sync.db row still name the old parent, and that difference is the move. With
    // From3 and To3, the last parent is "s" + the ID of From3 and the current one "s" + the ID of
    // To3.
    FolderInformation server = *folder->RemoteCheckpoint.GetCurrentFolder();
    server.SetParentFolderID(to->RemoteCheckpoint.GetCurrentFolder()->GetFolderID());
    folder->RemoteCheckpoint.SetCurrentFolder(&server);
    // The second entry, beside the one Synced made under `from`.
    to->Subfolders.push_back(folder);
    return folder;
  }

  // A folder the user moved from `from` into `to` on disk since the last pass.
  FolderPtr MovedHere(const std::string& name, const FolderPtr& from, const FolderPtr& to) {
    const std::string fromName = N(from->LocalCheckpoint.GetCurrentFolder()->GetFolderName());
    const std::string toName = N(to->LocalCheckpoint.GetCurrentFolder()->GetFolderName());
    // Paired in its old place first, so that the last local state and the sync.db row hold `from`
    // as the parent. Only then is the directory renamed; the other way round there would be no
    // move to see.
    const FolderPtr folder = Synced(fromName + "/" + name, from);
    Rename(fromName + "/" + name, toName + "/" + name);
    // The view has to scan the rename before Disk can describe the folder in its new place.
    local_->Update(nullptr, false);
    const FolderInformation now = Disk(toName + "/" + name);
    // Only the current state moves on. The last state keeps the former parent, which is where
    // MoveLocalFolderBack finds the place to return to.
    folder->LocalCheckpoint.SetCurrentFolder(&now);
    to->Subfolders.push_back(folder);
    return folder;
  }
};

using Scenario = ZEVTest::Scenario;
using LocalOperationRow = ZEVTest::OperationRow<LocalFolderStructureOpsTest, std::string>;

// Each row goes through seven runs: an abort, four injected faults, a restart request and a
// success. Every run builds a new scenario, since a success changes the disk and the records, and
// a failure is judged against a snapshot of its own.
TEST_F(LocalFolderStructureOpsTest, EveryOperationFollowsTheFrame) {
  auto& self = *this;
  // A row holds the operation, the names of its Before and Error events, the test point where a
  // fault can be injected, and a setUp that builds a folder in need of just that operation.
  // SetLocalFolderParent shares its events and its test point with MoveLocalFolder.
  const std::vector<LocalOperationRow> rows = {
      {"CreateLocalFolder", &FolderSynchronizationDelegate::CreateLocalFolder, "BeforeCreateFolder",
       "CreateFolderError", ZEV::GEN_CREATELOCALFOLDER,
       [](LocalFolderStructureOpsTest& t, const std::string& tag) {
         // Known on the server alone: of the four states only the current server one is set. "s0"
         // is the ID the fixture gives the server side of the workspace root.
         const FolderInformation server = State(W("sNew" + tag), L"s0", W("New" + tag));
         return Scenario{{t.top_}, Record(nullptr, nullptr, nullptr, &server)};
       }},
      {"RenameLocalFolder", &FolderSynchronizationDelegate::RenameLocalFolder, "BeforeRenameFolder",
       "RenameFolderError", ZEV::GEN_RENAMELOCALFOLDER,
       [](LocalFolderStructureOpsTest& t, const std::string& tag) {
         const FolderPtr folder = t.Synced("Old" + tag, t.top_);
         // Server name changed in the current state, old name kept in the last state, on disk and
         // in sync.db: a rename still to be carried out here.
         FolderInformation server = *folder->RemoteCheckpoint.GetCurrentFolder();
         server.SetFolderName(W("Renamed" + tag));
         folder->RemoteCheckpoint.SetCurrentFolder(&server);
         return Scenario{{t.top_}, folder};
       }},
      {"MoveLocalFolder", &FolderSynchronizationDelegate::MoveLocalFolder, "BeforeMoveFolder",
       "MoveFolderError", ZEV::GEN_MOVELOCALFOLDER,
       [](LocalFolderStructureOpsTest& t, const std::string& tag) {
         const FolderPtr from = t.Synced("From" + tag, t.top_);
         const FolderPtr to = t.Synced("To" + tag, t.top_);
         // The path ends at the new parent. Under the old one the operation would pass the folder
         // by and return false without an event, which the frame checks below would take for a
         // failure.
         return Scenario{{t.top_, to}, t.MovedOnServer("Moving", from, to)};
       }},
      {"SetLocalFolderParent", &FolderSynchronizationDelegate::SetLocalFolderParent,
       "BeforeMoveFolder", "MoveFolderError", ZEV::GEN_MOVELOCALFOLDER,
       [](LocalFolderStructureOpsTest& t, const std::string& tag) {
         const FolderPtr from = t.Synced("PFrom" + tag, t.top_);
         const FolderPtr to = t.Synced("PTo" + tag, t.top_);
         return Scenario{{t.top_, to}, t.MovedOnServer("Moving", from, to)};
       }},
      {"MoveLocalFolderBack", &FolderSynchronizationDelegate::MoveLocalFolderBack,
       "BeforeMoveFolderBack", "MoveFolderBackError", ZEV::GEN_LOCALFOLDERMOVEBACK,
       [](LocalFolderStructureOpsTest& t, const std::string& tag) {
         const FolderPtr home = t.Synced("Home" + tag, t.top_);
         const FolderPtr locked = t.Synced("Locked" + tag, t.top_);
         // The path ends at the folder the user moved it into. Met under its former parent, the
         // folder is passed by.
         return Scenario{{t.top_, locked}, t.MovedHere("Strayed", home, locked)};
       }},
      {"DeleteLocalFolder", &FolderSynchronizationDelegate::DeleteLocalFolder, "BeforeDeleteFolder",
       "DeleteFolderError", ZEV::GEN_DELETELOCALFOLDER,
       [](LocalFolderStructureOpsTest& t, const std::string& tag) {
         const FolderPtr folder = t.Synced("Doomed" + tag, t.top_);
         // No current server state beside a last one is how a record says that the server deleted
         // the folder.
         folder->RemoteCheckpoint.SetCurrentFolder(nullptr);
         // The delete phase passes the path down to the folder itself.
         return Scenario{{t.top_, folder}, folder};
       }},
  };
  // Counted on through all rows and never reset, so names on the shared workspace don't meet: the
  // first row uses tags 1 to 7, the second 8 to 14, and so on up to 42. Folders of failed runs
  // stay on the disk.
  int tags = 0;
  for (const LocalOperationRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Takes the scenario by reference, because the operation wants a path it can change, and
    // because the checks after the call read the same record.
    const auto call = [&](Scenario& s) {
      return (delegate_.get()->*row.operation)(s.path, s.folder);
    };

    {
      SCOPED_TRACE("an abort found at the abort check");
      Scenario s = row.setUp(self, std::to_string(++tags));
      // Taken after setUp, so that the folders, scans and pairs the setup makes don't count as
      // changes by the operation.
      const auto before = Everything();
      listener_->events.clear();
      // Raised just before the call and lowered right after it, so the next scenario starts
      // without an abort.
      abort_->SetAborted(true);
      ZEVTest::LogLines log;
      EXPECT_THROW(call(s), ZEV::OperationAbortedException);
      abort_->SetAborted(false);
      // The Error event stands alone: the abort is found before the Before event is raised. It is
      // also the one failure in this test that leaves the operation as an exception; the others
      // come back as false.
      EXPECT_EQ(Names{row.error}, listener_->Names());
      EXPECT_EQ("ZEV::OperationAbortedException", listener_->events.at(0).error);
      EXPECT_EQ(1u, log.Containing("Exception (rethrow)").size());
      EXPECT_EQ(before, Everything());
    }
    // Whatever exception a code stands for, the frame turns it into a false return. Unlike the
    // abort, the fault strikes after the Before event, so both events are expected.
    for (const int code : {3, 4, 6, 12002}) {
      SCOPED_TRACE("fault " + std::to_string(code) + " injected at the test point");
      Scenario s = row.setUp(self, std::to_string(++tags));
      const auto before = Everything();
      // An arbitrary pattern that the operation has no reason to compute. Finding it again
      // afterwards shows that a failed operation leaves SyncActions alone, where a successful one
      // works them out anew.
      const std::uint64_t bits = s.folder->SyncActions = 0x12345;
      listener_->events.clear();
      // Lives to the end of the loop body, so it is gone before the next scenario is built.
      ZEVTest::InjectedFault fault(row.testPoint, code);
      ZEVTest::LogLines log;
      EXPECT_FALSE(call(s));
      EXPECT_EQ((Names{row.before, row.error}), listener_->Names());
      EXPECT_EQ(1u, log.Containing("Exception (return false)").size());
      EXPECT_EQ(before, Everything());
      EXPECT_EQ(bits, s.folder->SyncActions);
    }
    {
      SCOPED_TRACE("a restart requested inside the operation");
      Scenario s = row.setUp(self, std::to_string(++tags));
      const auto before = Everything();
      listener_->events.clear();
      // Thrown from within the listener while it handles the Before event. The frame treats it
      // like any other failure: an Error event that carries the class, a false return and nothing
      // changed.
      listener_->duringBefore = [] { throw ZEV::RestartSyncException(); };
      EXPECT_FALSE(call(s));
      // Has to be taken out here, or the Before event of the success run below would throw as
      // well.
      listener_->duringBefore = nullptr;
      EXPECT_EQ((Names{row.before, row.error}), listener_->Names());
      EXPECT_EQ("ZEV::RestartSyncException", listener_->events.at(1).error);
      EXPECT_EQ(before, Everything());
    }
    {
      SCOPED_TRACE("success");
      Scenario s = row.setUp(self, std::to_string(++tags));
      listener_->events.clear();
      // All bits set, so that a value left over from before the call can be told from one worked
      // out by the operation.
      s.folder->SyncActions = ~std::uint64_t(0);
      EXPECT_TRUE(call(s));
      // An assertion that ends the test, since the lines below index both events.
      ASSERT_EQ(2u, listener_->events.size());
      EXPECT_EQ(row.before, listener_->events[0].name);
      EXPECT_EQ(ZEV::kRemoteToLocal, listener_->events[1].direction);
      EXPECT_EQ(s.folder, listener_->events[1].folder);
      // After a success the record has to hold what the delegate computes for its new state. The
      // check on ~0 that follows rules out that the two agree merely because nothing was written.
      EXPECT_EQ(delegate_->GetFolderSynchronizationActions(s.path, s.folder),
                s.folder->SyncActions);
      EXPECT_NE(~std::uint64_t(0), s.folder->SyncActions);
    }
  }
}

// A failed check is no exception: the operation logs one line, returns false and raises no Error
// event. Create has already raised its Before event when its checks run, while rename, delete and
// move back check first and raise nothing.
TEST_F(LocalFolderStructureOpsTest, AFailedCheckEndsTheOperationWithItsLineAndNoEvent) {
  struct Case {
    const char* name;
    Operation operation;
    // A function and not a ready scenario, because some cases make folders on disk; each is built
    // when its turn comes, just before the snapshot.
    std::function<Scenario()> setUp;
    std::string line;
    Names events;
  };
  // Captured by reference by the setups below, so it has to stay alive until the loop has run.
  const FolderInformation server = State(L"sX", L"s0", L"X");
  const std::vector<Case> cases = {
      {"create without the server folder",
       &FolderSynchronizationDelegate::CreateLocalFolder,
       [&] {
         // Record takes the last and current local states, then the last and current server
         // states. Here the server folder is known from the last pass but has no current state, so
         // there is nothing to create from.
         return Scenario{{top_}, Record(nullptr, nullptr, &server, nullptr)};
       },
       "Remote folder does not exist for CreateLocalFolder operation.",
       {"BeforeCreateFolder"}},
      {"create under a parent that is not here",
       &FolderSynchronizationDelegate::CreateLocalFolder,
       [&] {
         // The parent has both server states and no local one, so there is no local folder to
         // create in.
         const FolderPtr parent = Record(nullptr, nullptr, &server, &server);
         return Scenario{{top_, parent}, Record(nullptr, nullptr, nullptr, &server)};
       },
       "Local parent folder does not exist for CreateLocalFolder operation.",
       {"BeforeCreateFolder"}},
      {"rename of a folder the server lost",
       &FolderSynchronizationDelegate::RenameLocalFolder,
       [&] {
         const FolderPtr folder = Synced("Lost", top_);
         folder->RemoteCheckpoint.SetCurrentFolder(nullptr);
         return Scenario{{top_}, folder};
       },
       "Remote folder does not exist for RenameLocalFolder operation.",
       {}},
      {"rename of a folder gone here",
       &FolderSynchronizationDelegate::RenameLocalFolder,
       [&] {
         return Scenario{{top_}, Record(nullptr, nullptr, &server, &server)};
       },
       "Local folder does not exist for RenameLocalFolder operation.",
       {}},
      {"delete of a folder gone here",
       &FolderSynchronizationDelegate::DeleteLocalFolder,
       [&] {
         const FolderPtr folder = Record(nullptr, nullptr, &server, nullptr);
         return Scenario{{top_, folder}, folder};
       },
       "Local folder does not exist for DeleteLocalFolder operation.",
       {}},
      {"move back without a last state",
       &FolderSynchronizationDelegate::MoveLocalFolderBack,
       [&] {
         const FolderPtr folder = Synced("Unknown", top_);
         // Without the last local state the operation can't tell which parent the folder came
         // from.
         folder->LocalCheckpoint.SetLastFolder(nullptr);
         return Scenario{{top_}, folder};
       },
       "Local folder last folder does not exist for MoveLocalFolderBack operation.",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s = c.setUp();
    const auto before = Everything();
    listener_->events.clear();
    ZEVTest::LogLines log;
    EXPECT_FALSE((delegate_.get()->*c.operation)(s.path, s.folder));
    EXPECT_EQ(c.events, listener_->Names());
    const auto lines = log.Containing(c.line);
    ASSERT_EQ(1u, lines.size());
    // The line has to come at error level from the sync engine's category. The "Parent folder:"
    // line checked next has to appear exactly once with it.
    EXPECT_NE(std::string::npos, lines[0].find("[Error:SyncEng  ]"));
    EXPECT_EQ(1u, log.Containing("Parent folder:").size());
    EXPECT_EQ(before, Everything());
  }
}

// Each case seeds sync.db with a pair for a former local folder, then creates the server's folder.
// The former pair goes when the record names that folder as its current or last local state, and
// stays when the record knows nothing of it.
TEST_F(LocalFolderStructureOpsTest, CreatePairsTheNewFolderAndDropsTheRowOfTheFolderItReplaces) {
  struct Case {
    const char* name;
    bool formerCurrent;
    bool formerLast;
    std::wstring serverName;
    std::string diskName;
    bool renameOnServer;
  };
  const Case cases[] = {
      {"a folder new on the server", false, false, L"Fresh", "Fresh", false},
      {"replacing a local folder still current", true, true, L"Again", "Again", false},
      {"replacing a local folder known from the last pass", false, true, L"Back", "Back", false},
      {"a name the disk cannot hold", false, false, L"Q?A", "Q-A", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the IDs of the cases apart in the one sync.db. In the first case the local ID is
    // "former1", its old partner "sOldformer1", and the server folder to be created "sformer1".
    const std::wstring former = L"former" + std::to_wstring(++n);
    const FolderInformation formerLocal = State(former, L"x", L"Old");
    const FolderInformation server = State(L"s" + former, L"s0", c.serverName);
    database_->CorrelateFolders(formerLocal, State(L"sOld" + former, L"s0", L"Old"));
    const FolderPtr folder = Record(c.formerLast ? &formerLocal : nullptr,
                                    c.formerCurrent ? &formerLocal : nullptr, nullptr, &server);
    FolderPath path{top_};
    listener_->events.clear();
    ASSERT_TRUE(delegate_->CreateLocalFolder(path, folder));

    const FolderInformation made = Disk(c.diskName);
    EXPECT_TRUE(Exists(c.diskName));
    EXPECT_EQ(made.GetFolderID(), folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID());
    EXPECT_TRUE(made.IsSelectedForSync());
    // The pair is asked for from both ends, as each side has a row of its own. The new local ID
    // comes from the disk and differs from the former one.
    EXPECT_EQ("s" + N(former), Partner(made.GetFolderID()));
    EXPECT_EQ(N(made.GetFolderID()), Partner(L"s" + former));
    // The || binds before the ?:, so "-" is expected when either flag is set. In the first and
    // last cases the row of "former1" or "former4" still leads to its old partner.
    EXPECT_EQ(c.formerCurrent || c.formerLast ? "-" : "sOld" + N(former), Partner(former));
    EXPECT_EQ((Names{"BeforeCreateFolder", "AfterCreateFolder"}), listener_->Names());
    EXPECT_EQ(top_, listener_->events[0].parent);
    // "Q?A" lands on the disk as "Q-A". The two sides then differ in name, so the recomputed
    // actions ask for a rename on the server.
    EXPECT_EQ(c.renameOnServer, (folder->SyncActions & ZEV::FSA_RenameRemoteFolder) != 0)
        << N(ZEV::SynchronizedFolder::GetSyncActionsStr(folder->SyncActions));
  }
}

// The user moved D out of P and removed P; P comes back from the server while D's move has not
// reached it yet. D's rows stay (its local row under the new P), a removed subfolder's go.
TEST_F(LocalFolderStructureOpsTest, CreateKeepsTheRowsOfASubfolderMovedOutOfTheFolderItReplaces) {
  // D already stands in the workspace root, where the user moved it. Its former place exists only
  // in the sync.db rows written below.
  MakeFolder("D");
  local_->Update(nullptr, false);
  const FolderInformation moved = Disk("D");
  const FolderInformation formerLocal = State(L"formerP", L"x", L"P");
  const FolderInformation server = State(L"sP", L"s0", L"P");
  database_->CorrelateFolders(formerLocal, server);
  // The same folder ID with the former P as parent: sync.db remembers where D was at the last
  // pass, while the view shows it in the root.
  FolderInformation movedLast = moved;
  movedLast.SetParentFolderID(L"formerP");
  database_->CorrelateFolders(movedLast, State(L"sD", L"sP", L"D"));
  // A subfolder that went with P. It has no folder on disk, so nothing is left to keep its pair
  // for.
  database_->CorrelateFolders(State(L"gone", L"formerP", L"G"), State(L"sG", L"sP", L"G"));
  // P has a last local state but no current one, and a current server state: removed here, still
  // there on the server.
  const FolderPtr folder = Record(&formerLocal, nullptr, nullptr, &server);
  FolderPath path{top_};
  ASSERT_TRUE(delegate_->CreateLocalFolder(path, folder));

  const FolderInformation made = Disk("P");
  EXPECT_EQ("sP", Partner(made.GetFolderID()));
  EXPECT_EQ("-", Partner(L"formerP"));
  EXPECT_EQ("sD", Partner(moved.GetFolderID()));
  EXPECT_EQ(N(moved.GetFolderID()), Partner(L"sD"));
  FolderInformation row;
  ASSERT_TRUE(database_->GetFolderInformation(moved.GetFolderID(), row));
  // The new P has a new ID, so D's local row has to follow it. The row still differs from D's real
  // parent, the root, and so the move can still be seen. D's server row needs no change, as the
  // server's P is the same folder.
  EXPECT_EQ(made.GetFolderID(), row.GetParentFolderID());
  ASSERT_TRUE(database_->GetFolderInformation(L"sD", row));
  EXPECT_EQ(L"sP", row.GetParentFolderID());
  EXPECT_EQ("-", Partner(L"gone"));
  EXPECT_EQ("-", Partner(L"sG"));
}

// The same with files: the user moved f.txt out of P and g.txt out of P's subfolder G, and
// removed P with G. The moved files keep their pairs, under the new P and its server folder, so
// the next pass still sees their moves; a file that went with P loses its pair.
TEST_F(LocalFolderStructureOpsTest, CreateKeepsThePairsOfFilesMovedOutOfTheFolderItReplaces) {
  WriteFile("f.txt", "moved out of P");
  WriteFile("g.txt", "moved out of P/G");
  local_->Update(nullptr, false);
  const FolderInformation formerLocal = State(L"formerP", L"x", L"P");
  const FolderInformation server = State(L"sP", L"s0", L"P");
  database_->CorrelateFolders(formerLocal, server);
  database_->CorrelateFolders(State(L"formerG", L"formerP", L"G"), State(L"sG", L"sP", L"G"));
  // Pairs a file as the last pass would have left it: the ID comes from the file now on disk, the
  // parent is set back to the former folder. The twin is copied after that and then gets the
  // server's file and folder IDs.
  const auto pairFile = [&](const std::string& name, const std::wstring& localParent,
                            const std::wstring& serverParent) {
    ZEV::FileInformation last = local_->GetFileInformationForPath(WAbs(name));
    last.SetFolderID(localParent);
    ZEV::FileInformation twin = last;
    twin.SetFileID(L"s" + W(name));
    twin.SetFolderID(serverParent);
    database_->CorrelateFiles(last, twin);
    return last.GetFileID();
  };
  const std::wstring f = pairFile("f.txt", L"formerP", L"sP");
  const std::wstring g = pairFile("g.txt", L"formerG", L"sG");
  // A file with rows in sync.db and nothing on the disk, standing for one removed along with G.
  ZEV::FileInformation gone;
  gone.SetFileID(L"gone");
  gone.SetFileName(L"gone.txt");
  gone.SetFolderID(L"formerG");
  ZEV::FileInformation goneTwin = gone;
  goneTwin.SetFileID(L"sgone");
  goneTwin.SetFolderID(L"sG");
  database_->CorrelateFiles(gone, goneTwin);
  const FolderPtr folder = Record(&formerLocal, nullptr, nullptr, &server);
  FolderPath path{top_};
  ASSERT_TRUE(delegate_->CreateLocalFolder(path, folder));

  const FolderInformation made = Disk("P");
  // Both files are expected directly under P, g.txt too, although it came out of G. G is not made
  // again, so its server half moves from "sG" to "sP" just as its local half moves to the new P.
  for (const auto& [id, serverID] : {std::make_pair(f, std::wstring(L"sf.txt")),
                                     std::make_pair(g, std::wstring(L"sg.txt"))}) {
    SCOPED_TRACE(N(serverID));
    ZEV::FileInformation row;
    ASSERT_TRUE(database_->GetFileInformation(id, row));
    EXPECT_EQ(made.GetFolderID(), row.GetFolderID());
    std::wstring partner;
    ASSERT_TRUE(database_->GetCorrelatedFileID(row, partner));
    EXPECT_EQ(serverID, partner);
    ASSERT_TRUE(database_->GetFileInformation(serverID, row));
    EXPECT_EQ(L"sP", row.GetFolderID());
  }
  ZEV::FileInformation row;
  EXPECT_FALSE(database_->GetFileInformation(L"gone", row));
  EXPECT_FALSE(database_->GetFileInformation(L"sgone", row));
}

// The name on disk, the name in the view and the record have to agree after each rename. Where the
// disk can't take the server's name, the difference is passed on as a rename to be done on the
// server.
TEST_F(LocalFolderStructureOpsTest, RenameTakesTheServerNameOrAsCloseAsTheDiskAllows) {
  struct Case {
    const char* name;
    std::wstring serverName;
    bool selected;
    std::string expectedOnDisk;  // empty: the disk keeps the old name
    bool renameOnServer;
    // Its deselection taken back before a pass carried it out: SELECTED off
    // with a switch on pending, while the folder still stands on the disk.
    bool takenBack = false;
  };
  // Has to stand on the disk and in the view before the case that renames another folder to
  // "Taken" runs.
  MakeFolder("Taken");
  local_->Update(nullptr, false);
  const Case cases[] = {
      {"a plain rename", L"Plain", true, "Plain", false},
      {"the name already there", L"Same", true, "Same", false},
      {"a name the disk cannot hold", L"What?", true, "What-", true},
      {"a name a sibling holds", L"Taken", true, "", true},
      {"a folder not selected for sync", L"ViewOnly", false, "", false},
      {"a deselection taken back", L"Back", true, "Back", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "Same" starts out under the server's name, so its rename has nothing to change. The others
    // are numbered as they come: Before1 for Plain, Before2 for What?, up to Before5 for Back.
    const std::string old = c.serverName == L"Same" ? "Same" : "Before" + std::to_string(++n);
    FolderPtr folder;
    if (c.selected) {
      folder = Synced(old, top_);
      // The folder reads as not selected but still stands on the disk, so the rename has to reach
      // the disk as for a selected one.
      if (c.takenBack) {
        FolderInformation back = *folder->LocalCheckpoint.GetCurrentFolder();
        back.SetSelectedForSync(false);
        back.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, ZEV::FOLDER_PROP_TRUE);
        folder->LocalCheckpoint.SetCurrentFolder(&back);
      }
    } else {
      // A row in the local view without a directory. No pair is written to sync.db for it here, so
      // the partner found after the call is the work of the operation.
      const FolderInformation row = RecordFolderRow(Disk(""), W(old));
      const FolderInformation server = State(L"s" + row.GetFolderID(), L"s0", W(old));
      folder = Record(&row, &row, &server, &server);
    }
    FolderInformation server = *folder->RemoteCheckpoint.GetCurrentFolder();
    server.SetFolderName(c.serverName);
    folder->RemoteCheckpoint.SetCurrentFolder(&server);
    // The ID is the one thing that stays: the folder is looked up by it afterwards, since the name
    // it ends with may be neither the old one nor the server's.
    const std::wstring id = folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID();
    FolderPath path{top_};
    listener_->events.clear();
    ASSERT_TRUE(delegate_->RenameLocalFolder(path, folder));

    const FolderInformation now = local_->GetFolderInformationByID(id);
    EXPECT_EQ(now.GetFolderName(), folder->LocalCheckpoint.GetCurrentFolder()->GetFolderName());
    if (!c.expectedOnDisk.empty()) {
      EXPECT_EQ(c.expectedOnDisk, N(now.GetFolderName()));
      EXPECT_TRUE(Exists(c.expectedOnDisk));
      // The old name may remain on the disk just when it is also the expected one, as with "Same".
      EXPECT_EQ(c.expectedOnDisk == old, Exists(old));
    } else if (c.selected) {
      // The substitute name is left open here. It has to differ from the server's, exist on the
      // disk and have replaced the old one.
      EXPECT_NE(c.serverName, now.GetFolderName());
      EXPECT_TRUE(Exists(N(now.GetFolderName())));
      EXPECT_FALSE(Exists(old));
    } else {
      // Only the view takes the new name; no directory may appear for a folder that isn't
      // selected.
      EXPECT_EQ(c.serverName, now.GetFolderName());
      EXPECT_FALSE(Exists(N(c.serverName)));
    }
    EXPECT_EQ(N(L"s" + id), Partner(id));
    EXPECT_EQ((Names{"BeforeRenameFolder", "AfterRenameFolder"}), listener_->Names());
    EXPECT_EQ(c.renameOnServer, (folder->SyncActions & ZEV::FSA_RenameRemoteFolder) != 0)
        << N(ZEV::SynchronizedFolder::GetSyncActionsStr(folder->SyncActions));
  }
}

// A moved folder is listed under both parents, so the operation is called once for each. The visit
// under the old parent must change nothing and raise nothing, or the move would be carried out
// twice.
TEST_F(LocalFolderStructureOpsTest, AServerMoveIsCarriedOutFromTheVisitUnderTheNewParentOnly) {
  struct Case {
    const char* name;
    Operation operation;
    const char* guardLine;
    // Whether the directory itself moves. MoveLocalFolder moves it; SetLocalFolderParent changes
    // the parent in the view and leaves the directory where it is.
    bool onDisk;
  };
  const Case cases[] = {
      {"move", &FolderSynchronizationDelegate::MoveLocalFolder,
       "Moving local folder: Detected processing of folder move in source SynchronizedFolder. "
       "Aborting  move and returning false.  ",
       true},
      {"set parent", &FolderSynchronizationDelegate::SetLocalFolderParent,
       "Setting local folder parent: Detected processing of folder move in source "
       "SynchronizedFolder. Aborting  move and returning false.  ",
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string from = "From" + std::to_string(++n);
    const std::string to = "To" + std::to_string(n);
    const FolderPtr fromRecord = Synced(from, top_);
    const FolderPtr toRecord = Synced(to, top_);
    const FolderPtr folder = MovedOnServer("Moving", fromRecord, toRecord);
    const std::wstring id = folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID();

    // The visit under the old parent passes it by.
    FolderPath oldPath{top_, fromRecord};
    const auto before = Everything();
    listener_->events.clear();
    {
      ZEVTest::LogLines log;
      EXPECT_FALSE((delegate_.get()->*c.operation)(oldPath, folder));
      const auto lines = log.Containing(c.guardLine);
      ASSERT_EQ(1u, lines.size());
      // Logged at detail level, which shows up here because the fixture sets the logger's override
      // to kDetail.
      EXPECT_NE(std::string::npos, lines[0].find("[Dtail:SyncEng  ]"));
    }
    EXPECT_TRUE(listener_->events.empty());
    EXPECT_EQ(before, Everything());

    FolderPath newPath{top_, toRecord};
    ASSERT_TRUE((delegate_.get()->*c.operation)(newPath, folder));
    EXPECT_EQ((Names{"BeforeMoveFolder", "AfterMoveFolder"}), listener_->Names());
    EXPECT_EQ(toRecord, listener_->events[0].parent);
    EXPECT_EQ(toRecord->LocalCheckpoint.GetCurrentFolder()->GetFolderID(),
              local_->GetFolderInformationByID(id).GetParentFolderID());
    // Exactly one of the two places holds the directory: To1 after the move, From2 after the
    // parent alone was set.
    EXPECT_EQ(c.onDisk, Exists(to + "/Moving"));
    EXPECT_EQ(!c.onDisk, Exists(from + "/Moving"));
    EXPECT_EQ(N(L"s" + id), Partner(id));
    // The last server state now names the new parent too, so the next comparison finds no server
    // move left to follow.
    EXPECT_EQ(toRecord->RemoteCheckpoint.GetCurrentFolder()->GetFolderID(),
              folder->RemoteCheckpoint.GetLastFolder()->GetParentFolderID());
  }
}

// The user's move is undone on the disk and in the view, while the server takes no part: the pair
// stays as it was.
TEST_F(LocalFolderStructureOpsTest, AMoveOutOfItsFormerParentIsTakenBack) {
  const FolderPtr home = Synced("Home", top_);
  const FolderPtr locked = Synced("Locked", top_);
  const FolderPtr folder = MovedHere("Strayed", home, locked);
  const std::wstring id = folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID();

  // Met under its former parent it is passed by.
  FolderPath homePath{top_, home};
  EXPECT_FALSE(delegate_->MoveLocalFolderBack(homePath, folder));
  EXPECT_TRUE(listener_->events.empty());

  FolderPath path{top_, locked};
  ASSERT_TRUE(delegate_->MoveLocalFolderBack(path, folder));
  EXPECT_TRUE(Exists("Home/Strayed"));
  EXPECT_FALSE(Exists("Locked/Strayed"));
  EXPECT_EQ(home->LocalCheckpoint.GetCurrentFolder()->GetFolderID(),
            local_->GetFolderInformationByID(id).GetParentFolderID());
  EXPECT_EQ((Names{"BeforeMoveFolderBack", "AfterMoveFolderBack"}), listener_->Names());
  EXPECT_EQ(N(L"s" + id), Partner(id));
  // With the folder home again, the recomputed actions must not ask for the same move back once
  // more.
  EXPECT_EQ(0u, folder->SyncActions & ZEV::FSA_MoveReadOnlyFolderBack);
}

// The loss of the former parent is found before the Before event is raised, yet it is a thrown
// failure and not a failed check. So there is an Error event without a Before, and still a false
// return.
TEST_F(LocalFolderStructureOpsTest, AMoveBackWhoseFormerParentIsGoneReportsWithoutBefore) {
  const FolderPtr home = Synced("Home", top_);
  const FolderPtr locked = Synced("Locked", top_);
  const FolderPtr folder = MovedHere("Strayed", home, locked);
  // Home is removed only after Strayed has left it, so the folder itself survives in Locked. The
  // scan then drops Home from the view.
  RemoveTree("Home");
  local_->Update(nullptr, false);
  const auto before = Everything();

  FolderPath path{top_, locked};
  ZEVTest::LogLines log;
  EXPECT_FALSE(delegate_->MoveLocalFolderBack(path, folder));
  EXPECT_EQ(Names{"MoveFolderBackError"}, listener_->Names());
  EXPECT_EQ("ZEV::FileNotFoundException", listener_->events[0].error);
  EXPECT_EQ(locked, listener_->events[0].parent);
  EXPECT_EQ(1u, log.Containing("Original folder doesn't exist for local folder move back "
                               "operation:  [FolderInfo:  {Name::Strayed}")
                    .size());
  EXPECT_EQ(before, Everything());
}

// A file that arrives after the scan outweighs the server's delete: the delete fails and leaves
// the folder, its records and the pair as they were, for the next pass to find the file.
TEST_F(LocalFolderStructureOpsTest, DeleteLeavesNothingTheUserWouldMissDestroyed) {
  // Scanned with one file; another arrives after the scan.
  const FolderPtr folder = Synced("Shared", top_);
  WriteFile("Shared/known.txt", "known");
  // Scanned between the two writes: the view knows known.txt but not late.txt, and the delete has
  // to notice the difference on the disk.
  local_->Update(nullptr, false);
  WriteFile("Shared/late.txt", "written after the scan");
  folder->RemoteCheckpoint.SetCurrentFolder(nullptr);
  const std::wstring id = folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID();
  // Read from the last state, as the current server state has just been set to null.
  const std::wstring serverID = folder->RemoteCheckpoint.GetLastFolder()->GetFolderID();

  FolderPath path{top_, folder};
  EXPECT_FALSE(delegate_->DeleteLocalFolder(path, folder));
  EXPECT_TRUE(Exists("Shared/late.txt"));
  EXPECT_TRUE(Exists("Shared/known.txt"));
  // Not even the trash may hold the folder: the conflict has to be found before anything is moved.
  EXPECT_FALSE(Trashed("Shared"));
  EXPECT_TRUE(HasLWVFolder(id));
  EXPECT_EQ(N(serverID), Partner(id));
  EXPECT_EQ((Names{"BeforeDeleteFolder", "DeleteFolderError"}), listener_->Names());
  EXPECT_EQ("ZEV::LocalFileConflictException", listener_->events[1].error);
  EXPECT_FALSE(folder->IsClear());
}

// With no directory to remove, the delete still has to succeed and clear the row in the view and
// the pair in sync.db. Failing here would bring the same folder back in each pass.
TEST_F(LocalFolderStructureOpsTest, DeleteOfAFolderNotOnDiskForgetsItInTheViewAndSyncDb) {
  struct Case {
    const char* name;
    bool selected;
    bool withServerLast;
  };
  const Case cases[] = {
      {"a folder already gone from disk", true, true},
      {"a folder not selected for sync", false, true},
      {"a folder without a server last state", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Gone" + std::to_string(++n);
    FolderInformation local;
    // A selected folder is scanned first and removed from the disk afterwards, without another
    // scan, so the view still lists it. An unselected one has a row in the view and no directory
    // made for it.
    if (c.selected) {
      MakeFolder(name);
      local_->Update(nullptr, false);
      local = Disk(name);
      RemoveTree(name);
    } else {
      local = RecordFolderRow(Disk(""), W(name));
    }
    const FolderInformation server = State(L"s" + local.GetFolderID(), L"s0", W(name));
    database_->CorrelateFolders(local, server);
    // An unrelated pair stays.
    database_->CorrelateFolders(State(L"other" + W(name), L"", L"o"), State(L"sother", L"", L"o"));
    // In the third case the record holds no server state at all, so the pair has to be found
    // through the local ID alone.
    const FolderPtr folder = Record(&local, &local, c.withServerLast ? &server : nullptr, nullptr);
    FolderPath path{top_, folder};
    listener_->events.clear();
    ASSERT_TRUE(delegate_->DeleteLocalFolder(path, folder));
    EXPECT_FALSE(HasLWVFolder(local.GetFolderID()));
    EXPECT_EQ("-", Partner(local.GetFolderID()));
    EXPECT_EQ("sother", Partner(L"other" + W(name)));
    EXPECT_EQ((Names{"BeforeDeleteFolder", "AfterDeleteFolder"}), listener_->Names());
    EXPECT_EQ(0u, folder->SyncActions);
  }
}

}  // namespace
