// ctest-label: component
//
// The selective-sync and local-content operations on a real workspace, local
// view and sync.db: folders kept only on this disk and their placeholder
// server side, pending selections, and a deselected folder taken off the
// disk. Also how every operation of this family meets an abort.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foldersync/LocalFolderOpsFixture.h"
#include "localdb/RecordPropertyNames.h"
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
// All the operations tested here share this signature, so one table can hold them as member
// pointers and call them in a loop. An operation with other parameters or a return type other than
// bool would not fit the table.
typedef bool (FolderSynchronizationDelegate::*Operation)(FolderPath&, FolderPtr);

class FolderSelectionOpsTest : public ZEVTest::LocalFolderOpsFixture {
 public:
  // The property marks a difference from the stored selection, not a direction. "1" means a switch
  // is pending, whether to selected or to deselected, and "0" means none is. The result is text,
  // so compare it with L"0" or L"1".
  std::wstring Toggle(const FolderInformation& folder) {
    return folder.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED);
  }
};

// A single record serves all the cases. That works only because an aborted operation changes
// nothing, which the two snapshots around the loop check for the whole table at once.
TEST_F(FolderSelectionOpsTest, AnAbortRequestedBeforeTheStartEndsEveryOperation) {
  struct Case {
    const char* name;
    Operation operation;
    const char* error;  // empty: the operation raises no events
    // The search is literal, so the differences between these prefixes matter: the two coercions
    // log "Exception: " without "(rethrow)", and RemoveLocalFolder has a space before its colon.
    // Tidying one of them here makes its case find no line.
    std::string line;
  };
  const std::vector<Case> cases = {
      {"SetSizeLocalFolder", &FolderSynchronizationDelegate::SetSizeLocalFolder,
       "SetSizeFolderError", "Unable to set folder size: Exception (rethrow): "},
      {"SetReadOnlyLocalFolder", &FolderSynchronizationDelegate::SetReadOnlyLocalFolder,
       "SetReadOnlyFolderError", "Unable to set folder read only: Exception (rethrow): "},
      {"SetTypeLocalFolder", &FolderSynchronizationDelegate::SetTypeLocalFolder,
       "SetTypeFolderError", "Unable to set folder type: Exception (rethrow): "},
      {"SetShareLocalFolder", &FolderSynchronizationDelegate::SetShareLocalFolder,
       "SetShareFlagFolderError", "Unable to set folder share type: Exception (rethrow): "},
      {"PutLocalFolder", &FolderSynchronizationDelegate::PutLocalFolder, "PutFolderError",
       "Unable to put local folder: Exception (rethrow): "},
      {"SetNewFolder", &FolderSynchronizationDelegate::SetNewFolder, "SetNewFolderError",
       "Unable to set new folder: Exception (rethrow): "},
      {"SetFolderLocalContent", &FolderSynchronizationDelegate::SetFolderLocalContent,
       "SetLocalContentFolderError",
       "Unable to set local folder to local content: Exception (rethrow): "},
      {"MoveLocalContentFolder", &FolderSynchronizationDelegate::MoveLocalContentFolder, "",
       "Unable to move local contentfolder: Exception (rethrow): "},
      {"RemoveLocalContentFolder", &FolderSynchronizationDelegate::RemoveLocalContentFolder, "",
       "Unable to remove local contentfolder: Exception (rethrow): "},
      {"SetLocalContentFolderSyncable",
       &FolderSynchronizationDelegate::SetLocalContentFolderSyncable, "",
       "Unable to make local contentfolder syncable: Exception (rethrow): "},
      {"CoerseLocalFolderToSelectSync",
       &FolderSynchronizationDelegate::CoerseLocalFolderToSelectSync, "",
       "Unable to coerse folder to selective sync: Exception: "},
      {"CoerseLocalFolder", &FolderSynchronizationDelegate::CoerseLocalFolder, "",
       "Unable to coerse folder to not selected for sync: Exception: "},
      {"CommitLocalFolderSelected", &FolderSynchronizationDelegate::CommitLocalFolderSelected,
       "CommitFolderSelectedError",
       "Unable to commit folder to selected for sync: Exception (rethrow): "},
      {"RemoveLocalFolder", &FolderSynchronizationDelegate::RemoveLocalFolder, "RemoveFolderError",
       "Unable to remove local folder: Exception (rethrow) : "},
  };
  const FolderPtr folder = Synced("Any", top_);
  const auto before = Everything();
  // Raised only after the record and the snapshot exist, so the setup itself does not run under an
  // abort.
  abort_->SetAborted(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FolderPath path{top_};
    // The listener is shared by all the cases. Without the clear, the second case would also see
    // the SetSizeFolderError of the first.
    listener_->events.clear();
    ZEVTest::LogLines log;
    // An abort leaves the operation as an exception. It must not be turned into the false that
    // other failures give, since a caller could then take it for an ordinary failed folder and go
    // on.
    EXPECT_THROW((delegate_.get()->*c.operation)(path, folder), ZEV::OperationAbortedException);
    // Only the error event is expected, with no Before event ahead of it, so the abort is noticed
    // before the operation announces itself. For SetSizeLocalFolder the list is
    // {"SetSizeFolderError"}; for MoveLocalContentFolder it is empty.
    EXPECT_EQ(*c.error ? Names{c.error} : Names{}, listener_->Names());
    // The exception's own text must follow the prefix directly, and exactly one line may match, so
    // an abort logged twice on its way up would fail here.
    const auto lines = log.Containing(c.line + "ApplicationException");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("[Error:SyncEng  ]"));
  }
  abort_->SetAborted(false);
  EXPECT_EQ(before, Everything());
}

// Follows one folder through two operations: turning it into local content, then moving it. The
// second half builds on the record, the IDs and the database rows that the first half leaves
// behind.
TEST_F(FolderSelectionOpsTest, ALocalContentFolderKeepsAPlaceholderServerSideThatFollowsItsMoves) {
  const FolderPtr other = Synced("Other", top_);
  const FolderPtr folder = Synced("Mine", top_);
  WriteFile("Mine/note.txt", "mine");
  local_->Update(nullptr, false);
  // Both IDs are copied before the operation, because it replaces the remote states in the record.
  // Read afterwards, serverID would already be the placeholder's ID and the inequality below would
  // mean nothing.
  const std::wstring id = folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID();
  const std::wstring serverID = folder->RemoteCheckpoint.GetCurrentFolder()->GetFolderID();
  FolderPath path{top_};
  ASSERT_TRUE(delegate_->SetFolderLocalContent(path, folder));

  // The lookup uses the ID from before the operation: the folder gets a new name on disk but keeps
  // its local ID.
  const FolderInformation kept = local_->GetFolderInformationByID(id);
  EXPECT_TRUE(kept.IsLocalContent());
  EXPECT_NE(std::wstring::npos, kept.GetFolderName().find(L"Local Content"));
  EXPECT_TRUE(Exists(N(kept.GetFolderName()) + "/note.txt"));
  EXPECT_FALSE(Exists("Mine"));
  // A copy, not a reference into the record. The move further down changes the record's remote
  // state, and this copy is still needed then to find the database row by the placeholder's ID.
  const FolderInformation placeholder = *folder->RemoteCheckpoint.GetLastFolder();
  EXPECT_NE(serverID, placeholder.GetFolderID());
  EXPECT_EQ(L"s0", placeholder.GetParentFolderID());
  // Last and current remote state must name the same placeholder. If they differed, the record
  // would look as if the server side had changed.
  EXPECT_EQ(placeholder.GetFolderID(), folder->RemoteCheckpoint.GetCurrentFolder()->GetFolderID());
  EXPECT_EQ(N(placeholder.GetFolderID()), Partner(id));
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so it
  // would split the macro's arguments at the comma between the names.
  EXPECT_EQ((Names{"BeforeSetLocalContentFolder", "AfterSetLocalContentFolder"}),
            listener_->Names());

  // The user moves it into Other; its placeholder follows, on no server.
  const std::string keptName = N(kept.GetFolderName());
  Rename(keptName, "Other/" + keptName);
  local_->Update(nullptr, false);
  const FolderInformation moved = Disk("Other/" + keptName);
  // Only the current local state is replaced. The last state still has the old parent, and that
  // difference is what makes the record a local move.
  folder->LocalCheckpoint.SetCurrentFolder(&moved);
  listener_->events.clear();
  // The path ends at the new parent, Other, not at the old one. The placeholder's new parent ID
  // has to match that folder's server ID.
  FolderPath otherPath{top_, other};
  ASSERT_TRUE(delegate_->MoveLocalContentFolder(otherPath, folder));
  EXPECT_TRUE(listener_->events.empty());
  const std::wstring otherServerID = other->RemoteCheckpoint.GetLastFolder()->GetFolderID();
  EXPECT_EQ(otherServerID, folder->RemoteCheckpoint.GetLastFolder()->GetParentFolderID());
  FolderInformation row;
  // The row is still found under the placeholder's original ID, so the move rewrites the parent
  // and does not create a second placeholder.
  ASSERT_TRUE(database_->GetFolderInformation(placeholder.GetFolderID(), row));
  EXPECT_EQ(otherServerID, row.GetParentFolderID());
  // Each side's row names its parent by that side's own ID: the placeholder's row holds Other's
  // server ID, the local row holds Other's local ID.
  ASSERT_TRUE(database_->GetFolderInformation(id, row));
  EXPECT_EQ(other->LocalCheckpoint.GetCurrentFolder()->GetFolderID(), row.GetParentFolderID());
}

TEST_F(FolderSelectionOpsTest, ASyncableFolderIsForgottenAndFoundNewByTheNextScan) {
  const FolderPtr folder = Synced("Mine", top_);
  // The nested folder is there to show that forgetting reaches below the top folder. With Mine
  // alone, rows left behind for subfolders would go unnoticed.
  MakeFolder("Mine/Below");
  WriteFile("Mine/Below/deep.txt", "deep");
  local_->Update(nullptr, false);
  FolderPath path{top_};
  ASSERT_TRUE(delegate_->SetFolderLocalContent(path, folder));
  // The states and IDs are copied now, because the operation clears the record and drops the rows
  // they would otherwise be read from.
  const FolderInformation kept = *folder->LocalCheckpoint.GetCurrentFolder();
  const std::string name = N(kept.GetFolderName());
  const std::wstring belowID = Disk(name + "/Below").GetFolderID();
  const std::wstring placeholderID = folder->RemoteCheckpoint.GetLastFolder()->GetFolderID();
  listener_->events.clear();

  // The delete phase passes the path down to the folder itself.
  FolderPath ownPath{top_, folder};
  ASSERT_TRUE(delegate_->SetLocalContentFolderSyncable(ownPath, folder));
  EXPECT_TRUE(listener_->events.empty());
  EXPECT_FALSE(HasLWVFolder(kept.GetFolderID()));
  EXPECT_FALSE(HasLWVFolder(belowID));
  // Partner gives "-" when no counterpart is stored. Both directions are asked, so neither the
  // local ID nor the placeholder's may still lead to the other.
  EXPECT_EQ("-", Partner(kept.GetFolderID()));
  EXPECT_EQ("-", Partner(placeholderID));
  EXPECT_TRUE(folder->IsClear());
  // Only the bookkeeping is dropped. The files stay on disk, and that is why the next scan can
  // find them again.
  EXPECT_TRUE(Exists(name + "/Below/deep.txt"));

  local_->Update(nullptr, false);
  const FolderInformation found = Disk(name);
  EXPECT_TRUE(HasLWVFolder(found.GetFolderID()));
  // Being in the view without a partner is what makes the folder count as new. A leftover
  // correlation would tie it to the old placeholder again.
  EXPECT_EQ("-", Partner(found.GetFolderID()));
  EXPECT_TRUE(HasLWVFolder(Disk(name + "/Below").GetFolderID()));
}

TEST_F(FolderSelectionOpsTest, RemovingALocalContentFolderForgetsOnlyItsRows) {
  const FolderPtr folder = Synced("Mine", top_);
  FolderPath path{top_};
  ASSERT_TRUE(delegate_->SetFolderLocalContent(path, folder));
  const FolderInformation kept = *folder->LocalCheckpoint.GetCurrentFolder();
  const std::wstring placeholderID = folder->RemoteCheckpoint.GetLastFolder()->GetFolderID();
  ASSERT_TRUE(delegate_->RemoveLocalContentFolder(path, folder));
  EXPECT_EQ("-", Partner(kept.GetFolderID()));
  EXPECT_EQ("-", Partner(placeholderID));
  // Here the local view keeps its row, unlike in SetLocalContentFolderSyncable, which drops the
  // folder from the view as well. Only the correlation and the record's states go.
  EXPECT_TRUE(HasLWVFolder(kept.GetFolderID()));
  EXPECT_TRUE(folder->IsClear());

  // Neither last state: nothing to remove, still done.
  const FolderInformation local = State(L"L", L"x", L"L");
  // Record takes its states in the order local last, local current, remote last, remote current.
  // This one therefore has a current local state and nothing else.
  const FolderPtr bare = Record(nullptr, &local, nullptr, nullptr);
  const auto before = Everything();
  // Having nothing to remove counts as success and leaves the stored data alone, yet the record is
  // still cleared of its one state.
  EXPECT_TRUE(delegate_->RemoveLocalContentFolder(path, bare));
  EXPECT_EQ(before, Everything());
  EXPECT_TRUE(bare->IsClear());
}

TEST_F(FolderSelectionOpsTest, CoercionsChangeThePendingSelectionAndRaiseNoEvents) {
  const FolderPtr folder = Synced("Pick", top_);
  const std::wstring id = folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID();
  FolderPath path{top_};
  // Taken after Synced has written its rows, so the comparison below shows that the coercion
  // touches only the local view and leaves the Folders table of sync.db as it was.
  const auto syncRows = Dump(dir_.Sub("sync.db"), "Folders");
  ASSERT_TRUE(delegate_->CoerseLocalFolder(path, folder));
  EXPECT_EQ(L"1", Toggle(local_->GetFolderInformationByID(id)));
  EXPECT_EQ(L"1", Toggle(*folder->LocalCheckpoint.GetCurrentFolder()));
  // The last state keeps "0" while the current one has "1". The pending selection exists as this
  // difference, so updating both states would hide it.
  EXPECT_EQ(L"0", Toggle(*folder->LocalCheckpoint.GetLastFolder()));
  EXPECT_EQ(syncRows, Dump(dir_.Sub("sync.db"), "Folders"));

  FolderPath ownPath{top_, folder};
  // Coercing back cancels the pending switch: the toggle goes from "1" to "0" in the view and in
  // the record, and the correlation with the server folder is kept.
  ASSERT_TRUE(delegate_->CoerseLocalFolderToSelectSync(ownPath, folder));
  EXPECT_EQ(L"0", Toggle(local_->GetFolderInformationByID(id)));
  EXPECT_EQ(L"0", Toggle(*folder->LocalCheckpoint.GetCurrentFolder()));
  EXPECT_EQ(N(folder->RemoteCheckpoint.GetLastFolder()->GetFolderID()), Partner(id));
  EXPECT_TRUE(listener_->events.empty());

  // A failure keeps its own line.
  ZEVTest::InjectedFault fault(ZEV::GEN_COERSEFOLDERTOSELECTIVESYNC, 3);
  ZEVTest::LogLines log;
  // An injected failure gives false, while an abort of the same operation throws. Both use the
  // same log prefix, and neither raises an event.
  EXPECT_FALSE(delegate_->CoerseLocalFolderToSelectSync(ownPath, folder));
  const auto lines = log.Containing("Unable to coerse folder to selective sync: Exception: ");
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("FILENOTFOUNDEXCEPTION"));
  EXPECT_TRUE(listener_->events.empty());
}

TEST_F(FolderSelectionOpsTest, CommittingASelectionKeepsTheBitsItWasCalledFor) {
  const FolderInformation row = RecordFolderRow(Disk(""), L"Chosen");
  // Selected by the user: a switch to selected is pending.
  FolderInformation chosen = local_->CoerseFolderToSelectiveSync(row);
  // Guards the setup: the folder starts out unselected, so coercing it to selected must leave a
  // switch pending. If the toggle were "0", the commit would have nothing to settle.
  ASSERT_EQ(L"1", Toggle(chosen));
  const FolderInformation server = State(L"s" + row.GetFolderID(), L"s0", L"Chosen");
  // The last local state has no pending switch and the current one has, while both remote states
  // are the same. The selection is thus the only change in this record.
  const FolderPtr folder = Record(&row, &chosen, &server, &server);
  folder->SyncActions = ZEV::FSA_SelectiveSyncCreateCommit;
  FolderPath path{top_, folder};
  ASSERT_TRUE(delegate_->CommitLocalFolderSelected(path, folder));
  const FolderInformation committed = local_->GetFolderInformationByID(row.GetFolderID());
  EXPECT_TRUE(committed.IsSelectedForSync());
  // Committing settles the switch: the folder becomes selected and the toggle returns to "0". The
  // last state in the record must be selected too, or the change would look pending again.
  EXPECT_EQ(L"0", Toggle(committed));
  EXPECT_TRUE(folder->LocalCheckpoint.GetLastFolder()->IsSelectedForSync());
  // The action bits stay as the caller set them. RemoveLocalFolder differs: after it, they match a
  // new analysis of the record.
  EXPECT_EQ(ZEV::FSA_SelectiveSyncCreateCommit, folder->SyncActions);
  EXPECT_EQ(N(server.GetFolderID()), Partner(row.GetFolderID()));
  EXPECT_EQ((Names{"BeforeCommitFolderSelected", "AfterCommitFolderSelected"}), listener_->Names());
  EXPECT_EQ(-1, listener_->events[0].direction);
}

TEST_F(FolderSelectionOpsTest, CommittingAFolderTheViewDoesNotKnowReportsTheErrorFirst) {
  const FolderInformation unknown = State(L"unknown", L"x", L"Unknown");
  const FolderInformation server = State(L"sunknown", L"s0", L"Unknown");
  const FolderPtr folder = Record(&unknown, &unknown, &server, &server);
  const std::string dump = ZEVTest::RecordDump(folder);
  const auto before = Everything();
  FolderPath path{top_, folder};
  ZEVTest::LogLines log;
  const std::string line =
      "Unable to commit folder to selected for sync: Exception (return false): ";
  // Starts as true so that the test also fails if the error event never comes and the callback
  // never runs.
  bool lineBeforeError = true;
  // Runs inside the listener while the error is being reported, and looks whether the log line is
  // already there. It captures locals by reference, so it must not be called once this test body
  // has ended.
  listener_->duringError = [&] { lineBeforeError = !log.Containing(line).empty(); };
  EXPECT_FALSE(delegate_->CommitLocalFolderSelected(path, folder));
  EXPECT_EQ((Names{"BeforeCommitFolderSelected", "CommitFolderSelectedError"}), listener_->Names());
  EXPECT_EQ("ZEV::FileNotFoundException", listener_->events[1].error);
  EXPECT_FALSE(lineBeforeError);
  EXPECT_EQ(1u, log.Containing(line).size());
  // The failed commit may leave no trace, neither in the record nor in the stored data.
  EXPECT_EQ(dump, ZEVTest::RecordDump(folder));
  EXPECT_EQ(before, Everything());
}

TEST_F(FolderSelectionOpsTest, ADeselectedFolderLeavesTheDiskThroughTheTrash) {
  struct Case {
    const char* name;
    bool onDisk;
  };
  const Case cases[] = {{"a folder on disk", true}, {"a folder already gone from disk", false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own name, Drop1 and Drop2, so what the first one leaves in the trash
    // cannot answer for the second.
    const std::string name = "Drop" + std::to_string(++n);
    const FolderPtr folder = Synced(name, top_);
    WriteFile(name + "/kept.txt", "kept");
    local_->Update(nullptr, false);
    if (!c.onDisk) {
      // Deleted after the scan and with no scan following, so the view still lists a folder that
      // the disk no longer has.
      RemoveTree(name);
    }
    const std::wstring id = folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID();
    folder->SyncActions = ZEV::FSA_SelectiveSyncDelete;
    FolderPath path{top_};
    listener_->events.clear();
    ASSERT_TRUE(delegate_->RemoveLocalFolder(path, folder));
    EXPECT_FALSE(Exists(name));
    // A folder already gone puts nothing in the trash, but the removal still succeeds and does the
    // same bookkeeping.
    EXPECT_EQ(c.onDisk, Trashed(name));
    const FolderInformation viewed = local_->GetFolderInformationByID(id);
    // The folder is deselected, not forgotten: its row in the view survives under the same ID.
    // Both local states agree on this, so no selection change is left pending.
    EXPECT_FALSE(viewed.IsSelectedForSync());
    EXPECT_FALSE(folder->LocalCheckpoint.GetCurrentFolder()->IsSelectedForSync());
    EXPECT_FALSE(folder->LocalCheckpoint.GetLastFolder()->IsSelectedForSync());
    FolderInformation row;
    ASSERT_TRUE(database_->GetFolderInformation(id, row));
    EXPECT_EQ(L"0", row.GetExtendedProperty(ZEV::FOLDER_SELECTED));
    // The correlation outlives the local copy, so the deselected folder still leads to its server
    // counterpart.
    EXPECT_EQ(N(folder->RemoteCheckpoint.GetLastFolder()->GetFolderID()), Partner(id));
    EXPECT_EQ((Names{"BeforeRemoveFolder", "AfterRemoveFolder"}), listener_->Names());
    EXPECT_EQ(ZEV::kRemoteToLocal, listener_->events[1].direction);
    // The bits must equal what a new analysis of the updated record gives, so they cannot simply
    // be assumed to remain as set above.
    EXPECT_EQ(delegate_->GetFolderSynchronizationActions(path, folder), folder->SyncActions);
  }
}

TEST_F(FolderSelectionOpsTest, ARemovalUnderAParentNotHereLeavesTheDirectory) {
  const FolderPtr folder = Synced("Stay", top_);
  const FolderInformation server = *top_->RemoteCheckpoint.GetCurrentFolder();
  // This parent has remote states only, which means it is known on the server but has no local
  // folder.
  const FolderPtr parent = Record(nullptr, nullptr, &server, &server);
  const auto before = Everything();
  FolderPath path{top_, parent};
  ZEVTest::LogLines log;
  // Refused before the Before event, although Stay itself is on disk. The missing parent alone
  // decides.
  EXPECT_FALSE(delegate_->RemoveLocalFolder(path, folder));
  EXPECT_EQ(1u, log.Containing("Local parent folder does not exist for RemoveLocalFolder "
                               "operation.")
                    .size());
  EXPECT_TRUE(listener_->events.empty());
  EXPECT_TRUE(Exists("Stay"));
  EXPECT_EQ(before, Everything());
}

// The server moved a folder the user deselects: once removed, it follows the
// move in the local view only, and that step decides the result.
TEST_F(FolderSelectionOpsTest, ARemovedFolderThatTheServerMovedFollowsInTheViewOnly) {
  struct Case {
    const char* name;
    bool parentStepFails;
  };
  const Case cases[] = {{"the parent follows", false}, {"the parent step fails", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(++n);
    const FolderPtr from = Synced("From" + tag, top_);
    const FolderPtr to = Synced("To" + tag, top_);
    const FolderPtr folder = Synced("From" + tag + "/Moving", from);
    FolderInformation server = *folder->RemoteCheckpoint.GetCurrentFolder();
    server.SetParentFolderID(to->RemoteCheckpoint.GetCurrentFolder()->GetFolderID());
    // Only the current remote state gets the new parent. The last one still names From, and this
    // difference is the server's move.
    folder->RemoteCheckpoint.SetCurrentFolder(&server);
    const std::wstring id = folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID();
    // Held by pointer so that it can be armed for one case only and dropped right after the call,
    // before the checks read the view.
    std::unique_ptr<ZEVTest::InjectedFault> fault;
    if (c.parentStepFails) {
      fault.reset(new ZEVTest::InjectedFault(ZEV::GEN_MOVELOCALFOLDER, 4));
    }
    // The path leads to the new parent, as on the server, though the folder still lies under From
    // on disk.
    FolderPath path{top_, to};
    listener_->events.clear();
    EXPECT_EQ(!c.parentStepFails, delegate_->RemoveLocalFolder(path, folder));
    fault.reset();
    // The removal completes in both cases, so AfterRemoveFolder appears even when the call returns
    // false. The failure belongs to the move step that comes after it.
    EXPECT_EQ((Names{"BeforeRemoveFolder", "AfterRemoveFolder", "BeforeMoveFolder",
                     c.parentStepFails ? "MoveFolderError" : "AfterMoveFolder"}),
              listener_->Names());
    EXPECT_FALSE(Exists("From" + tag + "/Moving"));
    // The folder must not reappear under To: following the move changes the parent in the view and
    // creates no directory.
    EXPECT_FALSE(Exists("To" + tag + "/Moving"));
    const FolderInformation viewed = local_->GetFolderInformationByID(id);
    EXPECT_FALSE(viewed.IsSelectedForSync());
    // If the parent step fails, the view still shows From as the parent, but the deselection made
    // before it stays in force.
    EXPECT_EQ((c.parentStepFails ? from : to)->LocalCheckpoint.GetCurrentFolder()->GetFolderID(),
              viewed.GetParentFolderID());
  }
}

}  // namespace
