// Folders that hand their names round in one pass (two swapped by name, or a
// chain of renames): a rename whose name a sibling still holds on the side it
// is carried to, while that sibling leaves the name in this pass, first takes
// a free name there, and the user's name once the sibling has left it.
// Without this step the side would number the name ("Q (1)") and carry the
// number back to the user's side.

#include <string>

#include "filesync/FreeName.h"
#include "foldersync/FolderOperationFrame.h"
#include "foldersync/FolderOperationRows.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localmodel/records/FolderSynchronizationAction.h"

namespace ZEV {

namespace {

typedef FolderOperationFrame Frame;
typedef Frame::State State;
typedef IFileSynchronizationStatusListener Listener;

FolderInformation NamedAs(const FolderInformation& folder, const std::wstring& name) {
  FolderInformation copy(folder);
  copy.SetFolderName(name);
  return copy;
}

}  // namespace

bool FolderSynchronizationDelegate::IsNameLeftBySibling(const FolderPtr& parent,
                                                        const FolderPtr& folder, bool onServer) {
  const FolderCheckpoint SynchronizedFolder::*side =
      onServer ? &SynchronizedFolder::RemoteCheckpoint : &SynchronizedFolder::LocalCheckpoint;
  const FolderCheckpoint SynchronizedFolder::*other =
      onServer ? &SynchronizedFolder::LocalCheckpoint : &SynchronizedFolder::RemoteCheckpoint;
  const std::uint64_t leaving = onServer ? FSA_RenameRemoteFolder : FSA_RenameLocalFolder;
  const FolderInformation* here = ((*parent).*side).GetCurrentFolder();
  const FolderInformation* wanted = ((*folder).*other).GetCurrentFolder();
  if (here == nullptr || wanted == nullptr) {
    return false;
  }
  const std::wstring& name = wanted->GetFolderName();
  for (const FolderPtr& sibling : parent->Subfolders) {
    const FolderInformation* holder = ((*sibling).*side).GetCurrentFolder();
    const FolderInformation* its = ((*sibling).*other).GetCurrentFolder();
    if (sibling == folder || holder == nullptr || its == nullptr ||
        holder->GetParentFolderID() != here->GetFolderID() ||
        CaseInsensitiveCompare(holder->GetFolderName(), name) != 0) {
      continue;
    }
    // It leaves the name in this level's visits when the other side gave it
    // another name in place; a move is carried out under its new parent,
    // which may come later in the pass.
    return (sibling->SyncActions & leaving) != 0 &&
           (sibling->SyncActions & (FSA_MoveRemoteFolder | FSA_MoveLocalFolder)) == 0 &&
           CaseInsensitiveCompare(its->GetFolderName(), name) != 0;
  }
  return false;
}

bool FolderSynchronizationDelegate::RenameFolderToPassingName(FolderPath& path, FolderPtr folder,
                                                              bool onServer) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyAbort;
  sheet.startText = L"Renaming folder to a passing name while its name is handed round: ";
  sheet.checks = {
      {State::kLocalCurrent, L"Local folder does not exist for RenameFolderToPassingName."},
      {State::kLocalLast, L"Local folder last state does not exist for RenameFolderToPassingName."},
      {State::kRemoteCurrent, L"Remote folder does not exist for RenameFolderToPassingName."},
      {State::kRemoteLast, L"Remote folder last state does not exist for RenameFolderToPassingName."},
      {State::kParentLocalCurrent,
       L"Local parent folder does not exist for RenameFolderToPassingName."},
      {State::kParentRemoteCurrent,
       L"Remote parent folder does not exist for RenameFolderToPassingName."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeRenameFolder, &Listener::AfterRenameFolder,
                                   &Listener::RenameFolderError,
                                   onServer ? kLocalToRemote : kRemoteToLocal);
  sheet.work = [this, onServer](Frame::Run& run) {
    const FolderInformation local = run.Need(State::kLocalCurrent);
    const FolderInformation server = run.Need(State::kRemoteCurrent);
    const FolderInformation& localParent = run.Need(State::kParentLocalCurrent);
    const FolderInformation& serverParent = run.Need(State::kParentRemoteCurrent);
    const std::wstring& wanted = onServer ? local.GetFolderName() : server.GetFolderName();
    const std::wstring passing =
        FirstFreeName(wanted, false, [&](const std::wstring& candidate) {
          return !mSourceHierarchy->IsUniqueName(localParent, candidate) ||
                 !mDestinationHierarchy->IsUniqueName(serverParent, candidate);
        });
    SynchronizedFolder& record = *run.folder;
    // Both last states take the passing name, so the user's name stays a
    // rename still to be carried to this side: in this pass, and in the next
    // should this one end first.
    const FolderInformation localLast = NamedAs(run.Need(State::kLocalLast), passing);
    const FolderInformation serverLast = NamedAs(run.Need(State::kRemoteLast), passing);
    if (onServer) {
      const FolderInformation renamed = mDestinationHierarchy->RenameFolder(server, passing);
      record.RemoteCheckpoint.SetCurrentFolder(&renamed);
    } else {
      const FolderInformation renamed = mSourceHierarchy->RenameFolder(local, passing);
      record.LocalCheckpoint.SetCurrentFolder(&renamed);
    }
    record.LocalCheckpoint.SetLastFolder(&localLast);
    record.RemoteCheckpoint.SetLastFolder(&serverLast);
    CorrelateLastStates(*mFolderSynchronizationDatabase, record);
  };
  sheet.successText = L"Renaming folder to a passing name Success: ";
  sheet.ladder = onServer ? Frame::Ladder::kServer : Frame::Ladder::kLocal;
  sheet.rethrowText = L"Unable to rename folder to a passing name: Exception (rethrow): ";
  sheet.serverText = L"Unable to rename folder to a passing name: Exception : ";
  sheet.falseText = L"Unable to rename folder to a passing name: Exception (return false): ";
  return Frame::Execute(sheet, *this, path, folder);
}

}  // namespace ZEV
