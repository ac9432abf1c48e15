// The operations that carry a local folder change to the server: create,
// rename, move and delete. Each is a sheet of the operation frame with the
// server ladder; names go to the server as the local side has them, and the
// server refuses what it does not accept.

#include <string>

#include "filesync/FreeName.h"
#include "foldersync/FolderOperationFrame.h"
#include "foldersync/FolderOperationRows.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/ExceptionGeneratorTests.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

namespace {

typedef FolderOperationFrame Frame;
typedef Frame::State State;
typedef IFileSynchronizationStatusListener Listener;

// The server's answer to a create in a folder that holds all it may.
constexpr unsigned int kFolderLimitErrorCode = 16150;

// Renames the local folder to the first "name (n)" that neither its parent on
// disk nor the server's parent holds, and answers the new name.
std::wstring RenameLocalToFreeName(IFolderHierarchy& local, IFolderHierarchy& server,
                                   const Frame::Run& run) {
  const FolderInformation current = run.Need(State::kLocalCurrent);
  const FolderInformation* localParent = run.Get(State::kParentLocalCurrent);
  const FolderInformation& serverParent = run.Need(State::kParentRemoteCurrent);
  const std::wstring name =
      FirstFreeName(current.GetFolderName(), false, [&](const std::wstring& candidate) {
        return (localParent != nullptr && !local.IsUniqueName(*localParent, candidate)) ||
               !server.IsUniqueName(serverParent, candidate);
      });
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Folder name taken on the server. Renaming local folder to "
                   << name << L": " << run.folder->LogInfo());
  const FolderInformation renamed = local.RenameFolder(current, name);
  run.folder->LocalCheckpoint.SetCurrentFolder(&renamed);
  return name;
}

// A local move is carried to the server from the visit under the folder's
// new local parent; under its old parent the record is passed by.
bool IsVisitUnderNewLocalParent(const Frame::Run& run) {
  const FolderInformation* parentLocal = run.Get(State::kParentLocalCurrent);
  const FolderInformation* local = run.Get(State::kLocalCurrent);
  return run.Get(State::kParentRemoteCurrent) != nullptr && parentLocal != nullptr &&
         local != nullptr && local->GetParentFolderID() == parentLocal->GetFolderID();
}

}  // namespace

bool FolderSynchronizationDelegate::RenameRemoteFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyAbort;
  sheet.startText = L"Renaming remote folder: ";
  sheet.checks = {
      {State::kLocalCurrent, L"Local folder does not exist for RenameRemoteFolder operation."},
      {State::kRemoteCurrent, L"Remote folder does not exist for RenameRemoteFolder operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeRenameFolder, &Listener::AfterRenameFolder,
                                   &Listener::RenameFolderError, kLocalToRemote);
  sheet.testPoint = kGenRenameRemoteFolder;
  sheet.testPointName = State::kRemoteCurrent;
  sheet.work = [this](Frame::Run& run) {
    const std::wstring name = run.Need(State::kLocalCurrent).GetFolderName();
    const FolderInformation renamed =
        mDestinationHierarchy->RenameFolder(run.Need(State::kRemoteCurrent), name);
    run.folder->OnRemoteRenameComplete(name, renamed);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  sheet.recompute = false;
  sheet.successText = L"Renaming remote folder success: ";
  sheet.ladder = Frame::Ladder::kServer;
  sheet.rethrowText = L"Unable to rename remote folder: Exception (rethrow): ";
  sheet.serverText = L"Unable to rename remote folder: Exception : ";
  sheet.falseText = L"Unable to rename remote folder: Exception (return false): ";
  return Frame::Execute(sheet, *this, path, folder);
}

bool FolderSynchronizationDelegate::MoveRemoteFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.startText = L"Moving remote folder: ";
  sheet.guard = IsVisitUnderNewLocalParent;
  sheet.guardText =
      L"Moving remote folder: Detected processing of folder move in source SynchronizedFolder. "
      L"Aborting  move and returning false.  ";
  sheet.checks = {
      {State::kRemoteCurrent, L"Remote folder does not exist for MoveRemoteFolder operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeMoveFolder, &Listener::AfterMoveFolder,
                                   &Listener::MoveFolderError, kLocalToRemote);
  sheet.testPoint = kGenMoveRemoteFolder;
  sheet.testPointName = State::kRemoteCurrent;
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation server = run.Need(State::kRemoteCurrent);
    const FolderInformation parent = run.Need(State::kParentRemoteCurrent);
    FolderInformation moved;
    try {
      moved = mDestinationHierarchy->MoveFolder(server, parent);
    } catch (const ServerException& e) {
      if (e.GetTAPIErrorCode() != kNameTakenErrorCode) {
        throw;
      }
      // The new parent holds an item of this name on the server (another client made it since
      // this one moved the folder): the folder takes a free name on both sides, then moves.
      const std::wstring name =
          RenameLocalToFreeName(*mSourceHierarchy, *mDestinationHierarchy, run);
      const FolderInformation renamed = mDestinationHierarchy->RenameFolder(server, name);
      run.folder->OnRemoteRenameComplete(name, renamed);
      moved = mDestinationHierarchy->MoveFolder(renamed, parent);
    }
    run.folder->OnRemoteMoveComplete(moved);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  sheet.recompute = false;
  sheet.successText = L"Moving remote folder Success: ";
  sheet.ladder = Frame::Ladder::kServer;
  sheet.rethrowText = L"Unable to move remote folder: Exception (rethrow): ";
  sheet.serverText = L"Unable to move remote folder: Exception: ";
  sheet.falseText = L"Unable to move remote folder: Exception (retruen false): ";
  return Frame::Execute(sheet, *this, path, folder);
}

bool FolderSynchronizationDelegate::CreateRemoteFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyBefore;
  sheet.startText = L"Creating remote folder: ";
  sheet.checks = {
      {State::kLocalCurrent, L"Local folder does not exist for CreateRemoteFolder operation."},
      {State::kParentRemoteCurrent,
       L"Remote parent folder does not exist for CreateRemoteFolder operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeCreateFolder, &Listener::AfterCreateFolder,
                                   &Listener::CreateFolderError, kLocalToRemote);
  sheet.testPoint = kGenCreateRemoteFolder;
  sheet.testPointName = State::kLocalCurrent;
  sheet.work = [this](Frame::Run& run) {
    std::wstring name = run.Need(State::kLocalCurrent).GetFolderName();
    FolderInformation created;
    try {
      created = mDestinationHierarchy->CreateFolder(run.Need(State::kParentRemoteCurrent), name);
    } catch (const ServerException& e) {
      if (e.GetTAPIErrorCode() != kNameTakenErrorCode) {
        throw;
      }
      // Another item of the server's folder has this name in another letter
      // case, which the disk tells apart and the server does not.
      name = RenameLocalToFreeName(*mSourceHierarchy, *mDestinationHierarchy, run);
      created = mDestinationHierarchy->CreateFolder(run.Need(State::kParentRemoteCurrent), name);
    }
    run.folder->OnRemoteCreateComplete(name, created);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  sheet.recompute = false;
  sheet.successText = L"Creating remote folder Success: ";
  sheet.ladder = Frame::Ladder::kServer;
  sheet.rethrowText = L"Unable to create remote folder: Exception (rethrow): ";
  sheet.serverText = L"Unable to create remote folder: Exception : ";
  sheet.falseText = L"Unable to create remote folder: Exception (return false): ";
  // A full folder stays full however often it is asked; it is no sign of a
  // failing server.
  sheet.falseAtOnce = [](const ServerException& e) {
    return e.GetTAPIErrorCode() == kFolderLimitErrorCode;
  };
  return Frame::Execute(sheet, *this, path, folder);
}

bool FolderSynchronizationDelegate::DeleteRemoteFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.startText = L"Deleting remote folder: ";
  sheet.checks = {
      {State::kRemoteCurrent, L"Remote folder does not exist for DeleteRemoteFolder operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeDeleteFolder, &Listener::AfterDeleteFolder,
                                   &Listener::DeleteFolderError, kLocalToRemote);
  sheet.testPoint = kGenDeleteRemoteFolder;
  sheet.testPointName = State::kRemoteCurrent;
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation server = run.Need(State::kRemoteCurrent);
    mDestinationHierarchy->DeleteFolder(server);
    mFolderSynchronizationDatabase->RemoveFolder(server.GetFolderID());
    if (const FolderInformation* localLast = run.Get(State::kLocalLast)) {
      mFolderSynchronizationDatabase->RemoveFolder(localLast->GetFolderID());
    }
  };
  sheet.clearAfterEvent = true;
  sheet.successText = L"Deleting remote folder Success: ";
  sheet.ladder = Frame::Ladder::kServer;
  sheet.rethrowText = L"Unable to delete remote folder: Exception (rethrow) : ";
  sheet.serverText = L"Unable to delete remote folder: Exception : ";
  sheet.falseText = L"Unable to delete remote folder: Exception (return false) : ";
  return Frame::Execute(sheet, *this, path, folder);
}

}  // namespace ZEV
