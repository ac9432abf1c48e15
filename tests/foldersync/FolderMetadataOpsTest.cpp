// ctest-label: component
//
// The operations that bring server facts about a folder to the local side,
// on a real workspace, local view and sync.db: the four metadata operations,
// putting a newly selected folder onto the disk, and recording a new server
// folder in the local view only.

#include <gtest/gtest.h>

#include <functional>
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
// Every operation called through a table here has this shape, PutLocalFolder and SetNewFolder
// included, so a row can hold it as a member pointer. The call needs the raw pointer from
// delegate_.get() on the left of ->*.
typedef bool (FolderSynchronizationDelegate::*Operation)(FolderPath&, FolderPtr);

// The server's metadata of a folder, as the server hierarchy records it.
FolderInformation WithServerMetadata(FolderInformation folder) {
  // The folder comes in by value, so the caller's state stays as it was. The two sizes differ, 42
  // and 4200, so an operation that swapped them or copied one into both would be caught.
  folder.SetReadOnly(true);
  folder.SetExtendedProperty(ZEV::FOLDER_TYPE_PROPERTY, L"shared");
  folder.SetExtendedProperty(ZEV::FOLDER_SHARED_FLAGS, L"toplevelshared");
  folder.SetOwningWorkspace(L"77");
  folder.SetFolderSize(L"42");
  folder.SetFolderTotalSize(L"4200");
  return folder;
}

class FolderMetadataOpsTest : public ZEVTest::LocalFolderOpsFixture {
 public:
  // Carries out the metadata step as the change phase runs it after a put:
  // read-only flag, type, shared flags, sizes, each where the server's value
  // differs from the last one recorded.
  void MetadataStep(FolderPath& path, const FolderPtr& folder) {
    // The order of the rows is part of the expectation: the put test below compares the listener's
    // events with read-only, type, share flag, size in exactly this sequence.
    const struct {
      bool (ZEV::FolderCheckpoint::*changed)() const;
      Operation operation;
    } steps[] = {
        {&ZEV::FolderCheckpoint::HasReadOnlyChanged,
         &FolderSynchronizationDelegate::SetReadOnlyLocalFolder},
        {&ZEV::FolderCheckpoint::HasTypeChanged,
         &FolderSynchronizationDelegate::SetTypeLocalFolder},
        {&ZEV::FolderCheckpoint::HasShareFlagChanged,
         &FolderSynchronizationDelegate::SetShareLocalFolder},
        {&ZEV::FolderCheckpoint::HasSizeChanged,
         &FolderSynchronizationDelegate::SetSizeLocalFolder},
    };
    // Both conditions are read anew for each step, because the step before may have altered the
    // record. Once the recomputed actions no longer hold the metadata bit, the remaining steps are
    // skipped, even if their own check would still report a change.
    for (const auto& step : steps) {
      if ((folder->SyncActions & ZEV::FSA_LocalFolderMetaChange) != 0 &&
          (folder->RemoteCheckpoint.*step.changed)()) {
        EXPECT_TRUE((delegate_.get()->*step.operation)(path, folder));
        // The operations leave SyncActions alone, so without this line the bit would stay set
        // after the last step and the put test's final check would fail.
        folder->SyncActions = delegate_->GetFolderSynchronizationActions(path, folder);
      }
    }
  }

  // Takes the server's folder ID, not the local one. A missing row is reported as a failure here,
  // but the caller still gets a default-constructed folder back, so its own checks go on and may
  // fail as well.
  FolderInformation SyncRow(const std::wstring& id) {
    FolderInformation row;
    EXPECT_TRUE(database_->GetFolderInformation(id, row)) << N(id);
    return row;
  }
};

// Each row is run twice: first on a paired folder, where the server value must arrive in each
// place that holds a copy, then on a folder the local view does not know, where the call must fail
// and leave things unchanged.
TEST_F(FolderMetadataOpsTest, EachMetadataOperationCarriesItsServerValue) {
  struct Case {
    const char* name;
    Operation operation;
    const char* before;
    const char* error;
    // One predicate serves four copies: the local view, the record's current local state, its last
    // server state and the sync.db row. An operation that forgets one of them fails on that line
    // alone.
    std::function<bool(const FolderInformation&)> carries;
    const char* failureText;
    // True where the Error event comes before the log line, as for size and read-only flag; false
    // where the line is written first, as for type and shared flags.
    bool errorBeforeLine;
  };
  const std::vector<Case> cases = {
      {"size", &FolderSynchronizationDelegate::SetSizeLocalFolder, "BeforeSetSizeFolder",
       "SetSizeFolderError",
       [](const FolderInformation& f) {
         return f.GetFolderSize() == L"42" && f.GetFolderTotalSize() == L"4200";
       },
       "Unable to set folder size: Exception (return false): ", true},
      {"read-only flag", &FolderSynchronizationDelegate::SetReadOnlyLocalFolder,
       "BeforeSetReadOnlyFolder", "SetReadOnlyFolderError",
       [](const FolderInformation& f) { return f.IsReadOnly(); },
       "Unable to set folder read only: Exception (return false): ", true},
      {"type", &FolderSynchronizationDelegate::SetTypeLocalFolder, "BeforeSetTypeFolder",
       "SetTypeFolderError",
       [](const FolderInformation& f) {
         // The owning workspace is checked here and again for the shared flags, since each of the
         // two operations has to bring it along by itself.
         return f.GetFolderType() == FolderInformation::Shared && f.GetOwningWorkspace() == L"77";
       },
       "Unable to set folder type: Exception (return false): ", false},
      {"shared flags", &FolderSynchronizationDelegate::SetShareLocalFolder,
       "BeforeSetShareFlagFolder", "SetShareFlagFolderError",
       [](const FolderInformation& f) {
         return f.GetSharedFlag() == FolderInformation::TopLevelShared &&
                f.GetOwningWorkspace() == L"77";
       },
       "Unable to set folder share type: Exception (return false): ", false},
  };
  // Gives each case a folder of its own, Meta1 to Meta4, so what one operation did, such as taking
  // away write permission, cannot affect the next case.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Meta" + std::to_string(++n);
    const FolderPtr folder = Synced(name, top_);
    WriteFile(name + "/inside.txt", "inside");
    local_->Update(nullptr, false);
    // Built from the record's own server state, so the folder's identity stays the same and the
    // metadata is what differs. Only the current state is replaced below; the last one keeps the
    // old values until the operation runs.
    const FolderInformation server =
        WithServerMetadata(*folder->RemoteCheckpoint.GetCurrentFolder());
    folder->RemoteCheckpoint.SetCurrentFolder(&server);
    const std::wstring id = folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID();
    // Set by hand rather than computed, so the check after the call can tell whether the operation
    // touched the bits.
    folder->SyncActions = ZEV::FSA_LocalFolderMetaChange;
    FolderPath path{top_};
    // Drops the events of the previous case and of the setup, so that index 0 below is this
    // operation's Before event.
    listener_->events.clear();
    ASSERT_TRUE((delegate_.get()->*c.operation)(path, folder));

    EXPECT_TRUE(c.carries(local_->GetFolderInformationByID(id)));
    EXPECT_TRUE(c.carries(*folder->LocalCheckpoint.GetCurrentFolder()));
    EXPECT_TRUE(c.carries(*folder->RemoteCheckpoint.GetLastFolder()));
    EXPECT_TRUE(c.carries(SyncRow(server.GetFolderID())));
    EXPECT_EQ(N(server.GetFolderID()), Partner(id));
    // Adding 6 skips the letters of "Before": "BeforeSetSizeFolder" becomes "SetSizeFolder", and
    // the expected second event is "AfterSetSizeFolder".
    EXPECT_EQ((Names{c.before, std::string("After") + (c.before + 6)}), listener_->Names());
    EXPECT_EQ(ZEV::kRemoteToLocal, listener_->events[0].direction);
    // The metadata step recomputes, not the operation.
    EXPECT_EQ(ZEV::FSA_LocalFolderMetaChange, folder->SyncActions);
    // Of the four operations, the read-only one alone is expected to change permissions on disk,
    // and it must reach the file inside as well as the folder. For the other three both must stay
    // writable.
    const bool locks = c.operation == &FolderSynchronizationDelegate::SetReadOnlyLocalFolder;
    EXPECT_EQ(!locks, OwnerCanWrite(name));
    EXPECT_EQ(!locks, OwnerCanWrite(name + "/inside.txt"));

    // A folder the local view does not know: the Error event and its line,
    // in this operation's order, and nothing changed.
    const FolderInformation unknown = State(L"unknown" + std::to_wstring(n), L"x", L"Unknown");
    // All four states are present, so the checks for missing states pass and the Before event is
    // sent. The failure then comes from looking up the ID in the local view.
    const FolderPtr stranger = Record(&unknown, &unknown, &server, &server);
    // A copy of the record itself, not of the pointer; otherwise the dumps at the end would
    // compare the record with itself and always agree.
    const FolderPtr was = boost::make_shared<ZEV::SynchronizedFolder>(*stranger);
    const auto before = Everything();
    listener_->events.clear();
    ZEVTest::LogLines log;
    bool lineBeforeError = false;
    // The callback runs inside the Error event, so it sees the log as it stands at that moment: a
    // line already there was written before the event. It holds references to locals of this loop
    // pass and is therefore reset right after the call.
    listener_->duringError = [&] { lineBeforeError = !log.Containing(c.failureText).empty(); };
    EXPECT_FALSE((delegate_.get()->*c.operation)(path, stranger));
    listener_->duringError = nullptr;
    EXPECT_EQ((Names{c.before, c.error}), listener_->Names());
    EXPECT_EQ("ZEV::FileNotFoundException", listener_->events[1].error);
    EXPECT_EQ(1u, log.Containing(c.failureText).size());
    EXPECT_EQ(!c.errorBeforeLine, lineBeforeError);
    EXPECT_EQ(before, Everything());
    EXPECT_EQ(ZEVTest::RecordDump(was), ZEVTest::RecordDump(stranger));
  }
}

TEST_F(FolderMetadataOpsTest, EmptyServerTextsArePassedOnAsTheyAre) {
  const FolderPtr folder = Synced("Plain", top_);
  FolderInformation server = *folder->RemoteCheckpoint.GetCurrentFolder();
  server.SetExtendedProperty(ZEV::FOLDER_TYPE_PROPERTY, L"");
  server.SetExtendedProperty(ZEV::FOLDER_SHARED_FLAGS, L"");
  server.SetOwningWorkspace(L"");
  folder->RemoteCheckpoint.SetCurrentFolder(&server);
  const std::wstring id = folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID();
  FolderPath path{top_};
  // Both calls work on the same record and the local view is read once after them, so the check on
  // the owning workspace does not show which of the two carried it.
  ASSERT_TRUE(delegate_->SetTypeLocalFolder(path, folder));
  ASSERT_TRUE(delegate_->SetShareLocalFolder(path, folder));
  const FolderInformation local = local_->GetFolderInformationByID(id);
  EXPECT_EQ(L"", local.GetExtendedProperty(ZEV::FOLDER_TYPE_PROPERTY));
  EXPECT_EQ(L"", local.GetExtendedProperty(ZEV::FOLDER_SHARED_FLAGS));
  EXPECT_EQ(L"", local.GetOwningWorkspace());
}

// A folder newly selected for sync: known to the local view and paired in
// sync.db, but not on disk.
struct Selected {
  FolderPtr folder;
  FolderInformation local;
  FolderInformation server;
};

// Runs a put and its follow-up in sequence: the put makes the folder and keeps its pairing, but
// must leave the server metadata marked as still to be applied, and the metadata step then carries
// it over.
TEST_F(FolderMetadataOpsTest, APutFolderTakesEveryServerMetadataValueInTheFollowUpStep) {
  const FolderInformation row = RecordFolderRow(Disk(""), L"Chosen");
  const FolderInformation server =
      WithServerMetadata(State(L"s" + row.GetFolderID(), L"s0", L"Chosen"));
  // The last local state is the row as recorded, the current one the same row with the selection
  // set, so the selection is the change the record shows.
  FolderInformation selected = row;
  selected.SetSelectedForSync(true);
  database_->CorrelateFolders(row, server);
  const FolderPtr folder = Record(&row, &selected, &server, &server);
  FolderPath path{top_};
  ASSERT_TRUE(delegate_->PutLocalFolder(path, folder));
  EXPECT_TRUE(Exists("Chosen"));
  // The folder on disk must take over the ID of the existing row. A new ID would cut it off from
  // the sync.db pairing made above.
  EXPECT_EQ(row.GetFolderID(), Disk("Chosen").GetFolderID());
  EXPECT_EQ((Names{"BeforePutFolder", "AfterPutFolder"}), listener_->Names());
  EXPECT_EQ(top_, listener_->events[0].parent);
  // The record started with equal server states, so nothing in it pointed to a metadata change.
  // The put has to bring that difference about, or MetadataStep would skip its four operations.
  EXPECT_NE(0u, folder->SyncActions & ZEV::FSA_LocalFolderMetaChange)
      << N(ZEV::SynchronizedFolder::GetSyncActionsStr(folder->SyncActions));
  EXPECT_EQ(N(server.GetFolderID()), Partner(row.GetFolderID()));
  // The put must not record the read-only flag as done. The same row is read again after the
  // metadata step, where the flag is expected to be set.
  EXPECT_FALSE(SyncRow(server.GetFolderID()).IsReadOnly());

  listener_->events.clear();
  MetadataStep(path, folder);
  EXPECT_EQ((Names{"BeforeSetReadOnlyFolder", "AfterSetReadOnlyFolder", "BeforeSetTypeFolder",
                   "AfterSetTypeFolder", "BeforeSetShareFlagFolder", "AfterSetShareFlagFolder",
                   "BeforeSetSizeFolder", "AfterSetSizeFolder"}),
            listener_->Names());
  const FolderInformation local = local_->GetFolderInformationByID(row.GetFolderID());
  EXPECT_TRUE(local.IsReadOnly());
  EXPECT_EQ(FolderInformation::Shared, local.GetFolderType());
  EXPECT_EQ(FolderInformation::TopLevelShared, local.GetSharedFlag());
  EXPECT_EQ(L"77", local.GetOwningWorkspace());
  EXPECT_EQ(L"42", local.GetFolderSize());
  EXPECT_EQ(L"4200", local.GetFolderTotalSize());
  EXPECT_FALSE(OwnerCanWrite("Chosen"));
  EXPECT_TRUE(SyncRow(server.GetFolderID()).IsReadOnly());
  // The recomputation after the last step finds no server value left to apply. A bit still set
  // here would mean that one of the values was not recorded.
  EXPECT_EQ(0u, folder->SyncActions & ZEV::FSA_LocalFolderMetaChange);
}

TEST_F(FolderMetadataOpsTest, APutFolderMeetingAnotherFolderInItsPlaceChangesNoRow) {
  const FolderInformation row = RecordFolderRow(Disk(""), L"Chosen");
  MakeFolder("Chosen");
  // Brings the local view up to date with the folder just made, before the snapshot is taken, so
  // the comparison at the end does not pick up that change as the put's doing.
  local_->Update(nullptr, false);
  const FolderInformation server = State(L"s" + row.GetFolderID(), L"s0", L"Chosen");
  const FolderPtr folder = Record(&row, &row, &server, &server);
  const auto before = Everything();
  FolderPath path{top_};
  EXPECT_FALSE(delegate_->PutLocalFolder(path, folder));
  EXPECT_EQ((Names{"BeforePutFolder", "PutFolderError"}), listener_->Names());
  EXPECT_EQ("ZEV::LocalFileConflictException", listener_->events[1].error);
  // This test never correlates the two folders, and "-" stands for no partner. A put that fails on
  // the conflict must not leave a pairing behind.
  EXPECT_EQ("-", Partner(row.GetFolderID()));
  EXPECT_EQ(before, Everything());
}

TEST_F(FolderMetadataOpsTest, FailedChecksLeaveEverythingAsItWas) {
  struct Case {
    const char* name;
    Operation operation;
    // Builds the record when the case runs, so each case starts with a fresh one. The lambdas
    // refer to the two states declared below, which outlive the table.
    std::function<FolderPtr()> record;
    std::string line;
    Names events;
  };
  const FolderInformation local = State(L"L1", L"x", L"A");
  const FolderInformation server = State(L"S1", L"s0", L"A");
  // Record takes local last, local current, server last, server current, and each row leaves out
  // the state its log line names. The third row lacks both last states, and the line expected is
  // the one about the local side.
  const std::vector<Case> cases = {
      {"size of a folder the server lost",
       &FolderSynchronizationDelegate::SetSizeLocalFolder,
       [&] { return Record(&local, &local, &server, nullptr); },
       "Remote folder does not exist for SetSizeLocalFolder operation.",
       {}},
      {"read-only flag of a folder gone here",
       &FolderSynchronizationDelegate::SetReadOnlyLocalFolder,
       [&] { return Record(&local, nullptr, &server, &server); },
       "Local folder does not exist for SetReadOnlyLocalFolder operation.",
       {}},
      {"type of a folder never paired",
       &FolderSynchronizationDelegate::SetTypeLocalFolder,
       [&] { return Record(nullptr, &local, nullptr, &server); },
       "Local folder last folder does not exist for SetTypeLocalFolder operation.",
       {}},
      {"put without a server last state",
       &FolderSynchronizationDelegate::PutLocalFolder,
       [&] { return Record(&local, &local, nullptr, &server); },
       "Remote folder last folder does not exist for PutLocalFolder operation.",
       {}},
      {"set-new without a server folder",
       &FolderSynchronizationDelegate::SetNewFolder,
       [&] { return Record(nullptr, nullptr, &server, nullptr); },
       "Remote folder does not exist for SetNewFolder operation.",
       {"BeforeSetNewFolder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FolderPtr folder = c.record();
    const auto before = Everything();
    FolderPath path{top_};
    listener_->events.clear();
    ZEVTest::LogLines log;
    EXPECT_FALSE((delegate_.get()->*c.operation)(path, folder));
    // An empty list means the check comes before the Before event. SetNewFolder is the exception:
    // it sends Before first and then fails without an Error event.
    EXPECT_EQ(c.events, listener_->Names());
    EXPECT_EQ(1u, log.Containing(c.line).size());
    EXPECT_EQ(before, Everything());
  }
}

TEST_F(FolderMetadataOpsTest, SetNewFolderRecordsTheServerFolderInTheLocalViewOnly) {
  struct Case {
    const char* name;
    bool formerCurrent;
    bool formerLast;
  };
  const Case cases[] = {
      {"a record without a local side", false, false},
      {"a record still holding a local current state", true, false},
      {"a record holding only a local last state", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring tag = std::to_wstring(++n);
    // The former folder has a pairing in sync.db from the start, whether or not the record
    // mentions it. That lets the test see when SetNewFolder drops the pairing and when it leaves
    // it.
    const FolderInformation former = State(L"former" + tag, L"x", L"Old");
    database_->CorrelateFolders(former, State(L"sformer" + tag, L"s0", L"Old"));
    const FolderInformation server = WithServerMetadata(State(L"sNew" + tag, L"s0", L"New" + tag));
    const FolderPtr folder = Record(c.formerLast ? &former : nullptr,
                                    c.formerCurrent ? &former : nullptr, nullptr, &server);
    // Taken before the call, because the new folder may appear in the local view and in sync.db
    // but not as a directory on disk.
    const auto disk = TreeOf(root_);
    FolderPath path{top_};
    listener_->events.clear();
    ASSERT_TRUE(delegate_->SetNewFolder(path, folder));

    const FolderInformation made = *folder->LocalCheckpoint.GetCurrentFolder();
    // Even when the record still holds a former local folder, the new one gets its own ID instead
    // of reusing that one.
    EXPECT_NE(former.GetFolderID(), made.GetFolderID());
    const FolderInformation viewed = local_->GetFolderInformationByID(made.GetFolderID());
    EXPECT_EQ(L"New" + tag, viewed.GetFolderName());
    EXPECT_FALSE(viewed.IsSelectedForSync());
    EXPECT_EQ(top_->LocalCheckpoint.GetCurrentFolder()->GetFolderID(), viewed.GetParentFolderID());
    EXPECT_EQ(disk, TreeOf(root_));
    EXPECT_EQ("sNew" + N(tag), Partner(made.GetFolderID()));
    // The old pairing goes if the record held the former folder in either local state. In the
    // first case it held neither, so "sformer1" remains the partner; in the second and third the
    // result is "-".
    EXPECT_EQ(c.formerCurrent || c.formerLast ? "-" : "sformer" + N(tag),
              Partner(former.GetFolderID()));
    EXPECT_EQ((Names{"BeforeSetNewFolder", "AfterSetNewFolder"}), listener_->Names());
    EXPECT_EQ(top_, listener_->events[1].parent);
    // The set-new events have no direction parameter, and the listener stores -1 for them.
    EXPECT_EQ(-1, listener_->events[1].direction);
    // The reset server last state leaves the server metadata to the metadata step.
    EXPECT_NE(0u, folder->SyncActions & ZEV::FSA_LocalFolderMetaChange)
        << N(ZEV::SynchronizedFolder::GetSyncActionsStr(folder->SyncActions));
  }
}

}  // namespace
