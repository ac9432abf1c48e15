// The operations of selective sync (which server folders this disk holds)
// and of local content (folders kept only on this disk). None reaches the
// server: a local-content folder is paired in sync.db with a placeholder
// server state that never leaves this machine. Each is a sheet of the
// operation frame.

#include "foldersync/FolderOperationFrame.h"
#include "foldersync/FolderOperationRows.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/ExceptionGeneratorTests.h"
#include "localdb/DatabaseTransaction.h"

namespace ZEV {

namespace {

// Carries out selective-sync and local-content operations by filling a sheet with checks, texts,
// events and a work step, then handing it to Frame::Execute, whose bool goes back to the caller. A
// typical work step takes states through run.Need, lets mSourceHierarchy change the local side,
// passes the outcome to the folder record and then has CorrelateLastStates bring the database in
// line with that record. Each state a work step needs is also listed in its sheet's checks, so a
// new run.Need calls for a new check.
typedef FolderOperationFrame Frame;
typedef Frame::State State;
typedef IFileSynchronizationStatusListener Listener;

// The operation name ends up inside the text: "CoerseLocalFolder" gives "Local folder does not
// exist for CoerseLocalFolder operation."
Frame::Check LocalCheck(const std::wstring& operation) {
  return {State::kLocalCurrent, L"Local folder does not exist for " + operation + L" operation."};
}

// The pairing an operation rewrites needs both last states; a record without
// one is refused before anything changes.
std::vector<Frame::Check> PairChecks(const std::wstring& operation) {
  // The order matters: local first, remote second. MoveLocalContentFolder picks the remote check
  // by index 1, so swapping the two would make it test the wrong state.
  return {{State::kLocalLast,
           L"Local folder last folder does not exist for " + operation + L" operation."},
          {State::kRemoteLast,
           L"Remote folder last folder does not exist for " + operation + L" operation."}};
}

// Takes first by value and appends to that copy, so the operation's own checks stand ahead of the
// pair checks. One LocalCheck joined with PairChecks gives kLocalCurrent, kLocalLast, kRemoteLast.
std::vector<Frame::Check> Join(std::vector<Frame::Check> first,
                               const std::vector<Frame::Check>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The two texts differ in their tag alone: "move local contentfolder" gives "Unable to move local
// contentfolder: Exception (rethrow): " and the same with "(return false)". Sheets that want one
// text for both cases, or other spacing, set the fields themselves.
void SetBothFailureTexts(Frame::Sheet& sheet, const std::wstring& subject) {
  sheet.rethrowText = L"Unable to " + subject + L": Exception (rethrow): ";
  sheet.falseText = L"Unable to " + subject + L": Exception (return false): ";
}

// Ends a local-content folder's pairing with its placeholder: its rows leave
// sync.db and the record is emptied. Made syncable, the folder is forgotten
// in the local view too, so that the next scan finds it and its content new.
bool ForgetLocalContent(FolderSynchronizationDelegate& delegate, IFolderHierarchy& hierarchy,
                        IFolderSynchronizationDatabase& database, FolderPath& path,
                        Frame::FolderPtr folder, bool syncable) {
  const std::wstring operation =
      syncable ? L"SetLocalContentFolderSyncable" : L"RemoveLocalContentFolder";
  const std::wstring subject =
      syncable ? L"making local content folder syncable" : L"removing local content folder";
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyAbort;
  sheet.startText = subject + L":";
  sheet.checks = {LocalCheck(operation)};
  sheet.work = [&hierarchy, &database, syncable](Frame::Run& run) {
    // Opened before the hierarchy is touched, so an exception from ForgetFolderAndChildren or
    // RemoveLastRows skips both the commit and the record's completion call.
    DatabaseTransaction transaction(&database);
    if (syncable) {
      // Needs the folder's current local state, so it has to run before the completion call below
      // empties the record.
      hierarchy.ForgetFolderAndChildren(run.Need(State::kLocalCurrent));
    }
    RemoveLastRows(database, *run.folder);
    transaction.Commit();
    // The record changes after the commit: if the commit throws, the record still holds the
    // pairing that the rows describe.
    if (syncable) {
      run.folder->OnSetLocalContentFolderSyncableComplete();
    } else {
      run.folder->OnLocalFolderRemoveComplete();
    }
  };
  sheet.successText = subject + L" Success:";
  SetBothFailureTexts(
      sheet, syncable ? L"make local contentfolder syncable" : L"remove local contentfolder");
  return Frame::Execute(sheet, delegate, path, folder);
}

}  // namespace

// Besides the folder itself, the parent's last server state must exist, because its ID goes into
// the record together with the new local state.
bool FolderSynchronizationDelegate::SetFolderLocalContent(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyAbort;
  sheet.startText = L"setting folder to local content :";
  sheet.checks = {LocalCheck(L"SetFolderLocalContent"),
                  {State::kParentRemoteLast,
                   L"Remote folder does not exist for SetFolderLocalContent operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeSetLocalContentFolder,
                                   &Listener::AfterSetLocalContentFolder,
                                   &Listener::SetLocalContentFolderError, kRemoteToLocal);
  sheet.testPoint = kGenSetLocalContentFolder;
  sheet.testPointName = State::kLocalCurrent;
  sheet.work = [this](Frame::Run& run) {
    // Held as a string of its own, so the ID does not depend on the parent's state while the
    // hierarchy and the record are being changed.
    const std::wstring parentID = run.Need(State::kParentRemoteLast).GetFolderID();
    const FolderInformation kept =
        mSourceHierarchy->SetFolderLocalContent(run.Need(State::kLocalCurrent), true);
    // The record comes first: CorrelateLastStates is given just the database and the record, so it
    // can write the new pairing only once the record holds it.
    run.folder->OnFolderSetLocalContentComplete(kept, parentID);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  sheet.successText = L"setting folder to local content Success:";
  SetBothFailureTexts(sheet, L"set local folder to local content");
  return Frame::Execute(sheet, *this, path, folder);
}

// The work makes no call on mSourceHierarchy: the move is settled by giving the record its
// parent's server folder ID and rewriting the pairing. There are no listener events and no test
// point either.
bool FolderSynchronizationDelegate::MoveLocalContentFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyAbort;
  sheet.startText = L"Moving local content folder:";
  // Of the pair checks just the second, kRemoteLast, is taken, so a missing last local state does
  // not stop this operation.
  sheet.checks = {LocalCheck(L"MoveLocalContentFolder"),
                  {State::kParentRemoteLast,
                   L"Remote folder does not exist for MoveLocalContentFolder operation."},
                  PairChecks(L"MoveLocalContentFolder")[1]};
  sheet.work = [this](Frame::Run& run) {
    run.folder->OnMoveLocalContentComplete(run.Need(State::kParentRemoteLast).GetFolderID());
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  sheet.successText = L"Moving local content folder Success:";
  SetBothFailureTexts(sheet, L"move local contentfolder");
  return Frame::Execute(sheet, *this, path, folder);
}

// Passing false leaves the hierarchy out of it: the rows go and the record is emptied, with no
// call that touches the local view.
bool FolderSynchronizationDelegate::RemoveLocalContentFolder(FolderPath& path, FolderPtr folder) {
  return ForgetLocalContent(*this, *mSourceHierarchy, *mFolderSynchronizationDatabase, path, folder,
                            false);
}

// On success ExecuteFolderSyncables does not descend into the folder, so this call has to deal
// with the whole subtree; ForgetFolderAndChildren does that for the local view.
bool FolderSynchronizationDelegate::SetLocalContentFolderSyncable(FolderPath& path,
                                                                  FolderPtr folder) {
  return ForgetLocalContent(*this, *mSourceHierarchy, *mFolderSynchronizationDatabase, path, folder,
                            true);
}

// ExecuteFolderCoersionToSelectiveSyncs calls this for a folder marked FSA_SelectiveSyncDelete
// that is or contains local content, and a false result keeps it from descending further. It
// passes a path that already ends with the folder itself, not with the parent, and the sheet
// accordingly checks no parent state.
bool FolderSynchronizationDelegate::CoerseLocalFolderToSelectSync(FolderPath& path,
                                                                  FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyAbort;
  sheet.startText = L"Coersing folder to selective sync:";
  sheet.checks = Join({LocalCheck(L"CoerseLocalFolderToSelectSync")},
                      PairChecks(L"CoerseLocalFolderToSelectSync"));
  sheet.testPoint = kGenCoerseFolderToSelectiveSync;
  sheet.testPointName = State::kLocalCurrent;
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation coerced =
        mSourceHierarchy->CoerseFolderToSelectiveSync(run.Need(State::kLocalCurrent));
    run.folder->OnCoerseFolderToSelectiveSyncComplete(coerced);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  sheet.successText = L"Coersing folder to selective sync Success";
  sheet.rethrowText = sheet.falseText = L"Unable to coerse folder to selective sync: Exception: ";
  return Frame::Execute(sheet, *this, path, folder);
}

// Unlike CoerseLocalFolderToSelectSync, the work does not call CorrelateLastStates, so the pairing
// is not rewritten and no last states are demanded.
bool FolderSynchronizationDelegate::CoerseLocalFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyAbort;
  sheet.startText = L"Coersing folder to transition to NOT selected for sync:";
  sheet.checks = {LocalCheck(L"CoerseLocalFolder")};
  sheet.testPoint = kGenCoerseLocalFolder;
  sheet.testPointName = State::kLocalCurrent;
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation coerced =
        mSourceHierarchy->CoerseFolderToNotSelectiveSync(run.Need(State::kLocalCurrent));
    run.folder->OnCoerseLocalFolderComplete(coerced);
  };
  sheet.successText = L"Coersing folder to transition to NOT selected for sync Success:";
  sheet.rethrowText = sheet.falseText =
      L"Unable to coerse folder to not selected for sync: Exception: ";
  return Frame::Execute(sheet, *this, path, folder);
}

// The folder is no longer on the disk, so there is no LocalCheck here. The parent's current local
// state and the folder's own last states are required in its place.
bool FolderSynchronizationDelegate::SetGoneFolderRemoved(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyAbort;
  sheet.startText = L"Recording folder gone from the disk as removed:";
  sheet.checks = Join({{State::kParentLocalCurrent,
                        L"Local parent folder does not exist for SetGoneFolderRemoved operation."}},
                      PairChecks(L"SetGoneFolderRemoved"));
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation& last = run.Need(State::kLocalLast);
    // The files keep their pairs: recorded under the same IDs, without
    // content, they read as unchanged files of a folder not on the disk.
    std::vector<FileInformation> files;
    // The pairs are looked up by the last local and last server folder IDs together, and the first
    // half of each is kept. A folder without file pairs yields an empty list, which is passed on
    // as it is.
    for (const auto& pair : ReadFilePairs(*mFolderSynchronizationDatabase, last.GetFolderID(),
                                          run.Need(State::kRemoteLast).GetFolderID())) {
      files.push_back(pair.first);
    }
    const FolderInformation removed =
        mSourceHierarchy->SetFolderRemoved(run.Need(State::kParentLocalCurrent), last, files);
    // Just the current local state is replaced. The last states and their rows stay, so the
    // pairing survives, whereas ForgetFolderGoneFromDisk drops it.
    run.folder->LocalCheckpoint.SetCurrentFolder(&removed);
  };
  sheet.successText = L"Recording folder gone from the disk as removed Success:";
  sheet.rethrowText = sheet.falseText =
      L"Unable to record folder gone from the disk as removed: Exception: ";
  return Frame::Execute(sheet, *this, path, folder);
}

// SynchronizeFolderSelectCommits calls this after CanCommitFolderSelected has found no file of the
// folder with pending actions. Its path ends with the folder itself, so no parent state is
// checked. A false result stops the descent into the subfolders.
bool FolderSynchronizationDelegate::CommitLocalFolderSelected(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyAbort;
  sheet.startText = L"Committing folder to selected for sync:";
  sheet.checks =
      Join({LocalCheck(L"CommitLocalFolderSelected")}, PairChecks(L"CommitLocalFolderSelected"));
  sheet.events =
      Frame::MakeEvents(&Listener::BeforeCommitFolderSelected, &Listener::AfterCommitFolderSelected,
                        &Listener::CommitFolderSelectedError);
  sheet.testPoint = kGenCommitLocalFolderSelected;
  sheet.testPointName = State::kLocalCurrent;
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation committed =
        mSourceHierarchy->CommitFolderSelected(run.Need(State::kLocalCurrent));
    run.folder->OnLocalFolderCommitComplete(committed);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  // No other sheet here sets this field or errorFirstOnFailure; the rest keep the frame's
  // defaults.
  sheet.recompute = false;
  sheet.successText = L"Committing folder to selected for sync Success:";
  SetBothFailureTexts(sheet, L"commit folder to selected for sync");
  sheet.errorFirstOnFailure = true;
  return Frame::Execute(sheet, *this, path, folder);
}

// The path must end with the parent, not with the folder: ExecuteFolderRemovals has the folder on
// its own path and passes a copy cut by one. The parent's current local state is needed because
// the hierarchy removes the folder from under it.
bool FolderSynchronizationDelegate::RemoveLocalFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.startText = L"Removing local folder: ";
  sheet.checks = Join({LocalCheck(L"RemoveLocalFolder"),
                       {State::kParentLocalCurrent,
                        L"Local parent folder does not exist for RemoveLocalFolder operation."}},
                      PairChecks(L"RemoveLocalFolder"));
  sheet.events = Frame::MakeEvents(&Listener::BeforeRemoveFolder, &Listener::AfterRemoveFolder,
                                   &Listener::RemoveFolderError, kRemoteToLocal);
  sheet.testPoint = kGenRemoveLocalFolder;
  sheet.testPointName = State::kLocalCurrent;
  sheet.work = [this](Frame::Run& run) {
    // The hierarchy takes the directory off the disk only through the
    // trash (unless the user turned that off).
    const FolderInformation removed = mSourceHierarchy->RemoveFolder(
        run.Need(State::kParentLocalCurrent), run.Need(State::kLocalCurrent));
    // Opened once RemoveFolder has returned, so the transaction does not span the disk work, and a
    // removal that throws leaves the rows and the record untouched.
    DatabaseTransaction transaction(mFolderSynchronizationDatabase.get());
    run.Recompute();
    // Here the record changes before the commit, the reverse of ForgetLocalContent, because
    // CorrelateLastStates reads the new pairing from the record and its rows must fall inside the
    // transaction.
    run.folder->OnRemoveLocalFolderComplete(removed);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
    transaction.Commit();
  };
  // CanRemoveFolder lets a folder through with FSA_SelectiveSyncSetFolderParent still pending
  // beside FSA_SelectiveSyncDelete, and that second action is carried out here. With the bit set,
  // the outcome of SetLocalFolderParent becomes the answer; without it the answer is true.
  sheet.followUp = [this](Frame::Run& run) {
    if ((run.folder->SyncActions & FSA_SelectiveSyncSetFolderParent) != 0) {
      return SetLocalFolderParent(run.path, run.folder);
    }
    return true;
  };
  sheet.successText = L"Removing local folder Success: ";
  // Written out by hand because these texts end in " : ", while SetBothFailureTexts would end them
  // in ": ".
  sheet.rethrowText = L"Unable to remove local folder: Exception (rethrow) : ";
  sheet.falseText = L"Unable to remove local folder: Exception (return false) : ";
  return Frame::Execute(sheet, *this, path, folder);
}

}  // namespace ZEV
