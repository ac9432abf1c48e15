// The operations that make the local workspace's folder structure follow the
// server: create, rename, move (also only in the local view, and back out of
// a read-only folder) and delete. Each is a sheet of the operation frame.

#include <string>

#include "foldersync/FolderOperationFrame.h"
#include "foldersync/FolderOperationRows.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foldersync/LocalFolderAncestry.h"
#include "foundation/ExceptionGeneratorTests.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "localdb/DatabaseTransaction.h"

namespace ZEV {

namespace {

typedef FolderOperationFrame Frame;
typedef Frame::State State;
typedef IFileSynchronizationStatusListener Listener;

// The visit that carries out a server-side move is the one under the folder's
// new server parent; under its old parent the record is passed by.
bool IsVisitUnderNewServerParent(const Frame::Run& run) {
  const FolderInformation* parentLocal = run.Get(State::kParentLocalCurrent);
  const FolderInformation* parentServer = run.Get(State::kParentRemoteCurrent);
  const FolderInformation* server = run.Get(State::kRemoteCurrent);
  return parentLocal != nullptr && parentServer != nullptr && server != nullptr &&
         server->GetParentFolderID() == parentServer->GetFolderID();
}

// A local move taken back is carried out under the folder's present local
// parent.
bool IsVisitUnderPresentLocalParent(const Frame::Run& run) {
  const FolderInformation* parentLocal = run.Get(State::kParentLocalCurrent);
  const FolderInformation* local = run.Get(State::kLocalCurrent);
  return parentLocal != nullptr && run.Get(State::kParentRemoteCurrent) != nullptr &&
         run.Get(State::kRemoteCurrent) != nullptr &&
         (local == nullptr || local->GetParentFolderID() == parentLocal->GetFolderID());
}

// Whether the folder's new local parent lies inside the folder on this side now.
bool NewParentLiesInside(IFolderHierarchy& hierarchy, const Frame::Run& run) {
  const FolderInformation* local = run.Get(State::kLocalCurrent);
  const FolderInformation* parent = run.Get(State::kParentLocalCurrent);
  return local != nullptr && parent != nullptr &&
         IsBelowOnDisk(&hierarchy, *parent, local->GetFolderID());
}

// The folder follows a server move: on disk, or only in the local view.
bool FollowServerMove(FolderSynchronizationDelegate& delegate, IFolderHierarchy& hierarchy,
                      IFolderSynchronizationDatabase& database, FolderPath& path,
                      Frame::FolderPtr folder, bool viewOnly) {
  const std::wstring subject = viewOnly ? L"Setting local folder parent" : L"Moving local folder";
  Frame::Sheet sheet;
  sheet.startText = subject + L": ";
  // Where this side still holds the server's new parent inside the folder (the two sides moved
  // them into each other), the move waits for the visit after that parent has left it.
  sheet.guard = [&hierarchy](const Frame::Run& run) {
    return IsVisitUnderNewServerParent(run) && !NewParentLiesInside(hierarchy, run);
  };
  sheet.guardText = subject +
                    L": Detected processing of folder move in source SynchronizedFolder. "
                    L"Aborting  move and returning false.  ";
  sheet.checks = {{State::kLocalCurrent,
                   viewOnly ? L"Local folder does not exist for SetLocalFolderParent operation."
                            : L"Local folder does not exist for MoveLocalFolder operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeMoveFolder, &Listener::AfterMoveFolder,
                                   &Listener::MoveFolderError, kRemoteToLocal);
  sheet.testPoint = kGenMoveLocalFolder;
  sheet.testPointName = State::kLocalCurrent;
  sheet.work = [&hierarchy, &database, viewOnly](Frame::Run& run) {
    const FolderInformation& local = run.Need(State::kLocalCurrent);
    const FolderInformation& parent = run.Need(State::kParentLocalCurrent);
    const FolderInformation moved =
        viewOnly ? hierarchy.SetFolderParent(local, parent) : hierarchy.MoveFolder(local, parent);
    run.folder->OnLocalMoveComplete(moved);
    CorrelateLastStates(database, *run.folder);
  };
  sheet.successText = subject + L" Success: ";
  const std::wstring failure = viewOnly ? L"Unable to set folder parent: Exception "
                                        : L"Unable to move local folder: Exception ";
  sheet.rethrowText = failure + L"(rethrow): ";
  sheet.falseText = failure + L"(return false): ";
  return Frame::Execute(sheet, delegate, path, folder);
}

}  // namespace

bool FolderSynchronizationDelegate::RenameLocalFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyAbort;
  sheet.startText = L"renaming local folder: ";
  sheet.checks = {
      {State::kRemoteCurrent, L"Remote folder does not exist for RenameLocalFolder operation."},
      {State::kLocalCurrent, L"Local folder does not exist for RenameLocalFolder operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeRenameFolder, &Listener::AfterRenameFolder,
                                   &Listener::RenameFolderError, kRemoteToLocal);
  sheet.testPoint = kGenRenameLocalFolder;
  sheet.testPointName = State::kLocalCurrent;
  sheet.work = [this](Frame::Run& run) {
    const std::wstring name = run.Need(State::kRemoteCurrent).GetFolderName();
    const FolderInformation local = run.Need(State::kLocalCurrent);
    FolderInformation renamed;
    // One whose deselection was taken back still stands on the disk: renamed
    // in its record only, it would stay behind under its old name and go up
    // again as a new folder.
    if (run.folder->LocalCheckpoint.IsHeldOnDisk()) {
      renamed = mSourceHierarchy->RenameFolder(local, name);
    } else {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Local folder not selected for sync. Coersing rename local folder to set "
                   L"folder name: "
                       << run.folder->LogInfo());
      renamed = mSourceHierarchy->SetFolderName(local, name);
    }
    run.folder->OnLocalRenameComplete(name, renamed);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  sheet.successText = L"renaming local folder Success: ";
  sheet.rethrowText = L"Unable to rename local folder: Exception (rethrow): ";
  sheet.falseText = L"Unable to rename local folder: Exception (return false): ";
  return Frame::Execute(sheet, *this, path, folder);
}

bool FolderSynchronizationDelegate::RenameLocalFolderAside(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.startText = L"Renaming local folder aside from a server file of its name: ";
  sheet.checks = {
      {State::kLocalCurrent, L"Local folder does not exist for RenameLocalFolderAside operation."},
      {State::kParentLocalCurrent,
       L"Local parent folder does not exist for RenameLocalFolderAside operation."},
      {State::kParentRemoteCurrent,
       L"Remote parent folder does not exist for RenameLocalFolderAside operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeRenameFolder, &Listener::AfterRenameFolder,
                                   &Listener::RenameFolderError, kRemoteToLocal);
  sheet.work = [this](Frame::Run& run) {
    RenameLocalToFreeName(*mSourceHierarchy, *mDestinationHierarchy, run);
  };
  sheet.successText = L"Renaming local folder aside Success: ";
  sheet.rethrowText = L"Unable to rename local folder aside: Exception (rethrow): ";
  sheet.falseText = L"Unable to rename local folder aside: Exception (return false): ";
  return Frame::Execute(sheet, *this, path, folder);
}

bool FolderSynchronizationDelegate::CreateLocalFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyBefore;
  sheet.startText = L"Creating local folder: ";
  sheet.checks = {
      {State::kRemoteCurrent, L"Remote folder does not exist for CreateLocalFolder operation."},
      {State::kParentLocalCurrent,
       L"Local parent folder does not exist for CreateLocalFolder operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeCreateFolder, &Listener::AfterCreateFolder,
                                   &Listener::CreateFolderError, kRemoteToLocal);
  sheet.testPoint = kGenCreateLocalFolder;
  sheet.testPointName = State::kRemoteCurrent;
  sheet.work = [this](Frame::Run& run) {
    const std::wstring name = run.Need(State::kRemoteCurrent).GetFolderName();
    const FolderInformation created =
        mSourceHierarchy->CreateFolder(run.Need(State::kParentLocalCurrent), name);
    DatabaseTransaction transaction(mFolderSynchronizationDatabase.get());
    RemoveFormerLocalRow(*mFolderSynchronizationDatabase, *mSourceHierarchy, *run.folder,
                         created.GetFolderID());
    run.folder->OnLocalCreateComplete(name, created);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
    transaction.Commit();
  };
  sheet.successText = L"Creating local folder Success: ";
  sheet.rethrowText = L"Unable to create local folder: Exception (rethrow): ";
  sheet.falseText = L"Unable to create local folder: Exception (return false): ";
  return Frame::Execute(sheet, *this, path, folder);
}

bool FolderSynchronizationDelegate::MoveLocalFolder(FolderPath& path, FolderPtr folder) {
  return FollowServerMove(*this, *mSourceHierarchy, *mFolderSynchronizationDatabase, path, folder,
                          false);
}

bool FolderSynchronizationDelegate::SetLocalFolderParent(FolderPath& path, FolderPtr folder) {
  return FollowServerMove(*this, *mSourceHierarchy, *mFolderSynchronizationDatabase, path, folder,
                          true);
}

bool FolderSynchronizationDelegate::MoveLocalFolderBack(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.startText = L"Moving local folder back: ";
  // A folder of a loop of moves is never visited under its present local parent, which lies
  // inside it on the server: it goes back from the visit under its server parent.
  sheet.guard = [](const Frame::Run& run) {
    return run.folder->InMoveLoop ? IsVisitUnderNewServerParent(run)
                                  : IsVisitUnderPresentLocalParent(run);
  };
  sheet.guardText =
      L"Moving local folder back: Detected processing of folder move in source "
      L"SynchronizedFolder. Aborting  move and returning false.  ";
  // Where the folder stood before the user moved it is read from its last
  // state; without one there is nowhere to move it back to.
  sheet.checks = {
      {State::kLocalCurrent, L"Local folder does not exist for MoveLocalFolderBack operation."},
      {State::kLocalLast,
       L"Local folder last folder does not exist for MoveLocalFolderBack operation."}};
  sheet.prepare = [this](Frame::Run& run) {
    const FolderInformation& last = run.Need(State::kLocalLast);
    try {
      run.found = mSourceHierarchy->GetFolderInformationByID(last.GetParentFolderID());
    } catch (const FileNotFoundException& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"Original folder doesn't exist for local folder move back operation: "
                       << last.LogInfo());
      run.RaiseError(e);
      return false;
    }
    return true;
  };
  sheet.events = Frame::MakeEvents(&Listener::BeforeMoveFolderBack, &Listener::AfterMoveFolderBack,
                                   &Listener::MoveFolderBackError, kRemoteToLocal);
  sheet.testPoint = kGenLocalFolderMoveBack;
  sheet.testPointName = State::kLocalCurrent;
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation moved =
        mSourceHierarchy->MoveFolder(run.Need(State::kLocalCurrent), *run.found);
    run.folder->OnLocalMoveBackComplete(moved);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  sheet.successText = L"Moving local folder back Success: ";
  sheet.rethrowText = L"Unable to move local folder back: Exception (rethrow): ";
  sheet.falseText = L"Unable to move local folder back: Exception (return false): ";
  return Frame::Execute(sheet, *this, path, folder);
}

bool FolderSynchronizationDelegate::DeleteLocalFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.startText = L"Deleting local folder: ";
  sheet.checks = {
      {State::kLocalCurrent, L"Local folder does not exist for DeleteLocalFolder operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeDeleteFolder, &Listener::AfterDeleteFolder,
                                   &Listener::DeleteFolderError, kRemoteToLocal);
  sheet.testPoint = kGenDeleteLocalFolder;
  sheet.testPointName = State::kLocalCurrent;
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation local = run.Need(State::kLocalCurrent);
    // The hierarchy's delete keeps what the user would lose: a folder holding
    // content never synchronised or edited since goes to the trash. Only the
    // records go of a folder not on the disk: what stands at its path is not
    // its content. One whose deselection was taken back is still there, and
    // left behind its content would go up again as new.
    if (run.folder->LocalCheckpoint.IsHeldOnDisk()) {
      mSourceHierarchy->DeleteFolder(local);
    } else {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Detected folder not selected for sync. Coersing DeleteLocalFolder to "
                   L"SetFolderDeleted operation: "
                       << run.folder->LogSyncActions());
      mSourceHierarchy->SetFolderDeleted(local);
    }
    mFolderSynchronizationDatabase->RemoveFolder(local.GetFolderID());
    if (const FolderInformation* serverLast = run.Get(State::kRemoteLast)) {
      mFolderSynchronizationDatabase->RemoveFolder(serverLast->GetFolderID());
    }
  };
  sheet.clearAfterEvent = true;
  sheet.successText = L"Deleting local folder Success: ";
  sheet.rethrowText = L"Unable to delete local folder: Exception (rethrow) : ";
  sheet.falseText = L"Unable to delete local folder: Exception (return false) : ";
  return Frame::Execute(sheet, *this, path, folder);
}

}  // namespace ZEV
