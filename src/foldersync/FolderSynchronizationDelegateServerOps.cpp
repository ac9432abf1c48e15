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
#include "localdb/DatabaseTransaction.h"

namespace ZEV {

namespace {

typedef FolderOperationFrame Frame;
typedef Frame::State State;
typedef IFileSynchronizationStatusListener Listener;

// The server's answer to a create in a folder that holds all it may.
constexpr unsigned int kFolderLimitErrorCode = 16150;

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
    std::wstring name = run.Need(State::kLocalCurrent).GetFolderName();
    const FolderInformation server = run.Need(State::kRemoteCurrent);
    const FolderInformation renamed = WhenNameTaken(
        [&] { return mDestinationHierarchy->RenameFolder(server, name); },
        [&] {
          // Another item of the server's folder took this name since the
          // local rename (the other computer's, or one in another letter
          // case, which the disk tells apart).
          name = RenameLocalToFreeName(*mSourceHierarchy, *mDestinationHierarchy, run);
          return mDestinationHierarchy->RenameFolder(server, name);
        });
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
    const FolderInformation target = run.Need(State::kParentRemoteCurrent);
    const FolderInformation moved = WhenNameTaken(
        [&] { return mDestinationHierarchy->MoveFolder(server, target); },
        [&] {
          // The target holds the name (another computer put an item there
          // meanwhile, or one in another letter case, which the disk tells
          // apart): the folder takes a name free on both sides, on the
          // server before it moves there (the move keeps the name).
          const std::wstring name =
              RenameLocalToFreeName(*mSourceHierarchy, *mDestinationHierarchy, run);
          const FolderInformation renamed = mDestinationHierarchy->RenameFolder(server, name);
          run.folder->OnRemoteRenameComplete(name, renamed);
          CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
          return mDestinationHierarchy->MoveFolder(renamed, target);
        });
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
    // Made anew for a server folder that is gone: the pair with the gone
    // folder goes, once the file half of the pass has read what it held,
    // and before the new pair is written, since its removal takes the local
    // partner's row along. A subfolder the server moved out first keeps its
    // rows: its move comes later in the pass. The file pairs go along too,
    // and come back under the new pair, in the same transaction, so a
    // process ended during the call leaves the next pass the old pairs: it
    // sees the server's delete of what nobody changed (a file the other
    // client moved out stays only where it went), not files new here to
    // send up again.
    FilePairRows filePairs;
    std::wstring goneID;
    if (run.Get(State::kRemoteCurrent) == nullptr) {
      if (const FolderInformation* gone = run.Get(State::kRemoteLast)) {
        goneID = gone->GetFolderID();
        if (const FolderInformation* localLast = run.Get(State::kLocalLast)) {
          filePairs =
              ReadFilePairs(*mFolderSynchronizationDatabase, localLast->GetFolderID(), goneID);
        }
      }
    }
    const auto removeGonePair = [&] {
      if (!goneID.empty()) {
        RemoveGoneServerRow(*mFolderSynchronizationDatabase, goneID, *run.folder);
      }
    };
    std::wstring name = run.Need(State::kLocalCurrent).GetFolderName();
    const FolderInformation parent = run.Need(State::kParentRemoteCurrent);
    const auto create = [&] { return mDestinationHierarchy->CreateFolder(parent, name); };
    const auto createUnderFreeName = [&] {
      // Another item of the server's folder has this name: made meanwhile
      // elsewhere, or in another letter case, which the disk tells apart and
      // the server does not.
      name = RenameLocalToFreeName(*mSourceHierarchy, *mDestinationHierarchy, run);
      return mDestinationHierarchy->CreateFolder(parent, name);
    };
    FolderInformation created;
    try {
      created = WhenNameTaken(create, createUnderFreeName);
    } catch (...) {
      // The server may have made the folder before its answer was lost: the
      // next pass must meet the local folder as new, to pair it by name with
      // the one made here rather than make another beside it.
      removeGonePair();
      throw;
    }
    DatabaseTransaction transaction(mFolderSynchronizationDatabase.get());
    removeGonePair();
    run.folder->OnRemoteCreateComplete(name, created);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
    WriteFilePairs(*mFolderSynchronizationDatabase, filePairs,
                   run.folder->LocalCheckpoint.GetLastFolder()->GetFolderID(),
                   created.GetFolderID());
    transaction.Commit();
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
